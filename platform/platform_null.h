// What the test platform records, and the keys it is scripted to give.
#pragma once

#include <deque>
#include <vector>

// Objects of the music's pause and its end in the list of what was played.
enum {
    NULL_MUSIC_PAUSED = -2,
    NULL_MUSIC_RESUMED = -3
};

struct played_sound {
    int frame;                  // frames waited for before it was played
    int object;                 // game data index; -1 for stop_midi,
                                // NULL_MUSIC_PAUSED or NULL_MUSIC_RESUMED
    int volume, pan, frequency; // for samples; loop flag in volume for midi
    bool is_midi;
};

// One wait asked of the platform: its kind and its length (ms for a
// rest, the speed of a fade, 0 for a frame or a key).
enum {
    NULL_WAIT_FRAME,
    NULL_REST,
    NULL_FADE_IN,
    NULL_FADE_OUT,
    NULL_WAIT_KEY
};

struct null_wait {
    int kind;
    int amount;
    bool operator==(const null_wait &o) const { return kind == o.kind && amount == o.amount; }
};

// A key of the script, acted on once `frame` frames were waited for:
// NULL_KEY_TYPED puts key (as readkey() gives it) into the key buffer,
// NULL_KEY_DOWN and NULL_KEY_UP hold and release the key of that scancode
// in key[]; NULL_FOCUS_LOST takes the keyboard focus from the game's
// window (key unused).
enum {
    NULL_KEY_TYPED,
    NULL_KEY_DOWN,
    NULL_KEY_UP,
    NULL_FOCUS_LOST
};

struct null_key_event {
    int frame;
    int action;
    int key;                    // readkey() value when typed, else scancode
};

extern std::vector<played_sound> null_played;   // everything played, in order
extern std::vector<null_wait> null_waits;       // every wait, in order
extern int null_frames_waited;                  // platform_wait_frame() calls
extern int null_rest_ms;                        // sum of platform_rest() waits
extern std::vector<null_key_event> null_key_script;  // by frame, in order
extern std::deque<int> null_key_buffer;         // typed keys not read yet

// The first null_keep_pictures frame waits each keep a copy of
// back_buffer, the picture composed for that frame, and the first
// null_keep_pictures waits of any kind a copy of screen, what shows while
// the game waits.
extern int null_keep_pictures;
extern std::vector<std::vector<unsigned char>> null_pictures;
extern std::vector<std::vector<unsigned char>> null_screens;

// The music's pause and mute as the game left them, and a focus loss that
// the game has not asked about yet.
extern bool null_music_paused;
extern bool null_music_muted;
extern bool null_focus_lost;
extern int null_frame_clock_starts;             // platform_start_frames() calls

// An end request scripted like the keys: the wait numbered
// null_end_at_wait (0 is the first wait noted in null_waits) and every
// wait after it report null_end_request (END_CLOSE or the number of an
// ending signal), as the real platform does once a request is pending; the
// screen as it was at that first wait is kept in null_end_screen. -1 (the
// default): no request comes.
extern int null_end_at_wait;
extern int null_end_request;
extern std::vector<unsigned char> null_end_screen;

// The event sounds played (object is the EVENT_* index), apart from the
// clicks, beeps and music above, and the fades on the way out (their ms).
extern std::vector<played_sound> null_events_played;
extern std::vector<int> null_sound_fades;

// The pieces asked to take over at a bar line, and the channel volumes
// the game set (-1 where it set none).
extern std::vector<played_sound> null_music_switches;
extern int null_channel_volume[16];

void null_platform_reset();
