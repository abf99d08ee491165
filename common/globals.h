// Program-wide state: screen size, the game data and the work bitmaps.
#pragma once

#include <allegro.h>

extern int screen_w;            // 640, set by main() at start-up
extern int screen_h;            // 480
extern int color_depth;         // 8

extern DATAFILE *game_data;     // data.dat, addressed by DAT_* index
extern BITMAP *back_buffer;     // every screen is composed here first
extern BITMAP *background;      // the game backdrop; slide-out scratch
extern BITMAP *background_save; // backdrop copy while the start text flashes

// Typed access to the objects of game_data.
BITMAP *data_bitmap(int index);
FONT *data_font();
RGB *data_palette();
// The sample of an event sound (EVENT_*), or nullptr when the data file
// has no such sound.
SAMPLE *data_event_sample(int sound);
