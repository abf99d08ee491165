// The one place that waits, fades, plays sound and watches the window.
//
// The game builds against platform_allegro.cpp; the tests link
// platform_null.cpp instead, which never waits and records what was played,
// so whole games can run frame by frame without a display.
//
// The platform only reports that the player or the system asked the game
// to end: every wait returns END_NONE, END_CLOSE (the window's close
// button) or the number of an ending signal, and its caller ends the
// program (end_if_asked, platform/ending.h). A wait that finds a request
// pending returns at once.
#pragma once

#include <allegro.h>

// What a wait reports; a positive value is the number of an ending signal.
enum {
    END_NONE = 0,
    END_CLOSE = -1
};

// Starts the watch on the signals that end the game (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT): they stay blocked in every other thread, the library's
// threads started later included, and one thread of the platform's own
// takes them. Until platform_catch_signals a signal ends the process at
// once with 128 + its number, and a display that does not answer within
// 10 s ends it with one line and status 1. Call first thing in main;
// returns 0, or the error number when the watch could not be started.
int platform_hold_signals();

// The screen is set: from now on an ending signal is noted and the next
// wait reports it (the process ends on its own should that not come
// within a moment).
void platform_catch_signals();

// Gives the game's window its name, class and icon. Call before the
// graphics mode is set.
void platform_prepare_window();

// Sets the graphics mode for a w x h picture, as set_gfx_mode does (0, or
// -1 with allegro_error): full screen at the desktop's own size with the
// picture scaled by the largest whole number that fits and centred on
// black, or a window at the largest whole scale that fits with room for
// its frame when the configuration asks for a window (gfx_card = XWIN).
// F11 and Alt+Enter switch between the two in every wait below.
int platform_set_graphics_mode(int w, int h);

// Shows the window black, opens its close button, sets its title and
// reports a lost display (one line, status 1). From then on `screen` is
// the game's w x h picture, which every wait presents. Call after the
// graphics mode is set.
void platform_init_window(const char *title);

// For the benchmarks' anchors: copies the rectangles { x, y, w, h } of a
// picture-sized bitmap straight onto the display, scaled as the waits
// present the picture, without comparing or waiting; with flush, all of
// them under one hold of the display, sent at once. And the scale.
void platform_show_now(BITMAP *from, const int (*rects)[4], int count, bool flush);
int platform_display_scale();

// Restarts the frame clock, so that the next frame is one period from now.
void platform_start_frames();

// Every wait below first sends what was drawn on screen to the display,
// and returns END_NONE or the end request that came.

// Waits for the next frame deadline of the steady 60 Hz frame clock.
int platform_wait_frame();

// Waits ms milliseconds.
int platform_rest(int ms);

// Palette fades on the 70 Hz step clock of the library's own fades:
// 128 / speed steps (speed 1 about 1.83 s); speed 64 is immediate.
enum {
    FADE_SLOWEST = 1,
    FADE_AT_ONCE = 64
};
int platform_fade_in(const RGB *palette, int speed);
int platform_fade_out(int speed);
void platform_set_palette(const RGB *palette);

// Waits for one key press and takes it from the key buffer.
int platform_wait_key();

// The keyboard, without waiting: the next key of the buffer (as readkey()
// gives it) or 0 when the buffer is empty; whether a key is held down now;
// and emptying the buffer.
int platform_read_key();
bool platform_key_held(int scancode);
void platform_clear_keys();

// Sound by game data object index.
enum {
    SOUND_PITCH_NORMAL = 1000,  // frequency of a sample at its own pitch
    SOUND_PAN_CENTRE = 127
};
void platform_play_sample(int object, int volume, int pan, int frequency);
void platform_play_midi(int object, int loop);
void platform_stop_midi();
// The sound of a game event (EVENT_* of common/data_index.h); nothing when
// the data file has no such sound.
void platform_play_event_sound(int sound, int volume, int pan, int frequency);
// Music that follows the game. The piece object (looped) takes over from
// the one playing on its next bar line, so the beat runs on without a gap;
// with nothing playing it starts at once. The volume (controller 7,
// 0..127) of one channel of the music, kept over the loops of the piece
// and into the next one.
void platform_switch_midi_at_bar(int object);
void platform_set_music_channel_volume(int channel, int volume);
// Takes the music and the effects down to silence over ms milliseconds
// and stops the music, so that leaving the program cuts nothing off at
// full level.
void platform_fade_out_sound(int ms);

// Pause, mute and the keyboard focus.
//
// The music stops where it is and goes on from there; pausing twice or
// going on twice does nothing more.
void platform_pause_music();
void platform_resume_music();
// The music off or on for the rest of the run, whatever piece plays or
// starts later; the effects keep their volume.
void platform_set_music_muted(bool muted);
bool platform_music_muted();
// True when the game's window has lost the keyboard focus (another window
// chosen, Alt+Tab, the screen locked) since the last call.
bool platform_focus_lost();

// Keeps the ALSA library's own error lines (a missing sound card, a device
// it probes and cannot open) off the terminal; the game's own messages about
// its sound stay. Called before the sound is installed.
void platform_quiet_sound_library();
