// The arithmetic of showing the 640 x 480 picture on a bigger display, apart
// from any real display: the whole-number scale that fits, the rectangles
// of the picture that changed since it was last shown, and a copy of a
// rectangle scaled up pixel by pixel.
#pragma once

#include <allegro.h>

#include <vector>

// Room left around a window at its scale for the frame, title bar and
// panels of the desktop.
const int WINDOW_ROOM_W = 40;
const int WINDOW_ROOM_H = 80;

// The largest whole number by which a w x h picture fits a display of
// display_w x display_h (full screen), or fits it with room for a window
// frame (window); never less than 1.
int full_screen_scale(int display_w, int display_h, int w, int h);
int window_scale(int display_w, int display_h, int w, int h);

struct picture_rect {
    int x, y, w, h;
};

// Side of the square cells the picture is compared in.
const int CHANGE_CELL = 16;

// The rectangles, made of whole cells and clipped to the picture, that
// cover every pixel in which now differs from before (8-bit bitmaps of the
// same size). Cells next to each other on a row make one rectangle, and
// rows of the same span below each other make one.
void find_changed_rects(BITMAP *now, BITMAP *before, std::vector<picture_rect> &out);

// Copies rectangle r of src (8-bit) to dst at (r.x * scale, r.y * scale),
// each pixel as a scale x scale square.
void scale_rect(BITMAP *src, BITMAP *dst, const picture_rect &r, int scale);
