// The one place that waits, fades, plays sound and watches the window.
//
// The game builds against platform_allegro.cpp; the tests link
// platform_null.cpp instead, which never waits and records what was played,
// so whole games can run frame by frame without a display.
//
// The platform only reports that the player or the system asked the game
// to end: every wait returns END_NONE, END_CLOSE (the window's close
// button) or the number of an ending signal, and its caller ends the
// program (end_if_asked in the shell). A wait that finds a request pending
// returns at once.
#pragma once

#include <allegro.h>

// What a wait reports; a positive value is the number of an ending signal.
enum {
    END_NONE = 0,
    END_CLOSE = -1
};

// Blocks the signals that end the game (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
// so that the library's threads, started next, inherit the block. Call
// before the library is started.
void platform_hold_signals();

// Catches those signals (after the library installed its own handlers) and
// lets them reach this thread again: the next wait then reports it.
void platform_catch_signals();

// Keeps the game's window from showing the library's first, unfinished
// picture while the graphics mode is set. Call just before set_gfx_mode.
void platform_prepare_window();

// Shows the window black, opens its close button, sets its title and
// reports a lost display (one line, status 1). Call after the graphics
// mode is set.
void platform_init_window(const char *title);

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
