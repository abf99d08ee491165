#include "common/platform.h"
void platform_init_window(const char *) {}
void platform_start_frames() {}
void platform_wait_frame() {}
void platform_rest(int) {}
void platform_fade_in(const RGB *, int) {}
void platform_fade_out(int) {}
void platform_set_palette(const RGB *) {}
int platform_wait_key() { return 0; }
void platform_play_sample(int, int, int, int) {}
void platform_play_midi(int, int) {}
void platform_stop_midi() {}
bool platform_close_requested() { return false; }
