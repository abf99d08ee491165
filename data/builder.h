// The data builder's pictures, palette and font, made by code; one group
// below per file. The music and samples are in sound_data.h, the file
// format in datafile_writer.h.
#pragma once

#include <allegro.h>

#include "common/data_index.h"

// Where the palette keeps its ramps (each ramp runs dark to light). The five
// indices of common/colors.h are single entries outside these ramps.
enum {
    SKY_FIRST = 1,            // 1-31: night-sky backdrop of the pictures
    SKY_COUNT = 31,
    GOLD_FIRST = 32,          // 32-47: gold of the big title letters
    GOLD_COUNT = 16,
    SLATE_FIRST = 64,         // 64-79: slate of the tile
    SLATE_COUNT = 16,
    PLAQUE_FIRST = 88,        // 88-102: deep teal of the panel's plaque
    PLAQUE_COUNT = 15,
    BALL_RAMP_FIRST = 112,    // 112-239: 16 shades for each of the 8 balls
    BALL_RAMP_COUNT = 16,
    GREY_FIRST = 240,         // 240-254: neutral greys up to white
    GREY_COUNT = 15,
    ART_EDGE = 80             // near-black navy edge of the title letters and frames
};

enum {
    FONT_FIRST_CHAR = 32,
    FONT_LAST_CHAR = 126,
    FONT_HEIGHT = 12,
    PANEL_CLEAR_TOP = 26      // the panel's top rows stay colour 0 (texts go there)
};

// palette.cpp
void make_palette(PALETTE pal);
int ball_shade(int colour, int shade);       // palette index, shade 0..15

// font.cpp
int glyph_width(int c);                      // width without the spacing column
int glyph_ink(int c, int x, int y);          // 1 where the glyph has ink
FONT *make_font();

// art_balls.cpp
float ordered_dither(int x, int y);          // 0..1 threshold, 4x4 Bayer
void draw_shaded_sphere(BITMAP *bmp, float cx, float cy, float r, int colour, int dither);
void draw_ball_mark(BITMAP *bmp, int x, int y, int colour);
BITMAP *make_ball(int colour);

// art_tile.cpp
BITMAP *make_tile();

// art_title.cpp
int title_text_width(const char *text, int scale);
void draw_title_text(BITMAP *bmp, const char *text, int x, int y, int scale);
void darken_pixel(BITMAP *bmp, int x, int y, int amount);

// art_splash.cpp
void draw_sphere_shadow(BITMAP *bmp, float cx, float cy, float r, int amount);
BITMAP *make_splash(FONT *font);

// art_panel.cpp
BITMAP *make_panel_picture();
