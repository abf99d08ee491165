// What the test platform records, for tests to inspect.
#pragma once

#include <vector>

struct played_sound {
    int frame;                  // frames waited for before it was played
    int object;                 // game data index; -1 for stop_midi
    int volume, pan, frequency; // for samples; loop flag in volume for midi
    bool is_midi;
};

extern std::vector<played_sound> null_played;  // everything played, in order
extern int null_frames_waited;                 // platform_wait_frame() calls
extern int null_rest_ms;                       // sum of platform_rest() waits
extern std::vector<int> null_key_queue;        // keys platform_wait_key returns

void null_platform_reset();
