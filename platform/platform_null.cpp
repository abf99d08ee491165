// Test platform: nothing waits, sounds are recorded, the palette is set at
// once. Linked into the tests in place of platform_allegro.cpp.
#include "platform/platform.h"
#include "platform/platform_null.h"

std::vector<played_sound> null_played;
int null_frames_waited = 0;
int null_rest_ms = 0;
std::vector<int> null_key_queue;

void null_platform_reset()
{
    null_played.clear();
    null_frames_waited = 0;
    null_rest_ms = 0;
    null_key_queue.clear();
}

void platform_hold_signals() {}
void platform_catch_signals() {}
void platform_prepare_window() {}
void platform_init_window(const char *) {}
void platform_start_frames() {}
int platform_wait_frame() { null_frames_waited++; return END_NONE; }
int platform_rest(int ms) { null_rest_ms += ms; return END_NONE; }
int platform_fade_in(const RGB *, int) { return END_NONE; }
int platform_fade_out(int) { return END_NONE; }
void platform_set_palette(const RGB *) {}

int platform_wait_key()
{
    if (!null_key_queue.empty())
        null_key_queue.erase(null_key_queue.begin());
    return END_NONE;
}

void platform_play_sample(int object, int volume, int pan, int frequency)
{
    null_played.push_back({ null_frames_waited, object, volume, pan, frequency, false });
}

void platform_play_midi(int object, int loop)
{
    null_played.push_back({ null_frames_waited, object, loop, 0, 0, true });
}

void platform_stop_midi()
{
    null_played.push_back({ null_frames_waited, -1, 0, 0, 0, true });
}
