// The panel picture of the menu, credits and instructions screens: a
// gold-framed plaque with the game's name and its balls. Its top rows are
// left clear (colour 0) because the screens write texts over them.
#include "data/builder.h"
#include "common/colors.h"

#include <cmath>

// How far (x, y) lies inside a rectangle with rounded corners of radius r:
// negative outside, in pixels.
static float rounded_inside(float x, float y, float left, float top, float right, float bottom, float r)
{
    float cx = x < left + r ? left + r : (x > right - r ? right - r : x);
    float cy = y < top + r ? top + r : (y > bottom - r ? bottom - r : y);
    float dx = x - cx, dy = y - cy;
    float corner = r - std::sqrt(dx * dx + dy * dy);
    float side = std::fmin(std::fmin(x - left, right - x), std::fmin(y - top, bottom - y));
    return std::fmin(corner, side);
}

// Builds the panel picture, PANEL_W x PANEL_H.
BITMAP *make_panel_picture()
{
    BITMAP *bmp = create_bitmap_ex(8, PANEL_W, PANEL_H);
    clear_bitmap(bmp);

    const float left = 3, top = PANEL_CLEAR_TOP + 2, right = PANEL_W - 4, bottom = PANEL_H - 3;
    for (int y = 0; y < PANEL_H; y++)
        for (int x = 0; x < PANEL_W; x++) {
            float in = rounded_inside(x + 0.5f, y + 0.5f, left, top, right, bottom, 18);
            if (in < 0)
                continue;
            int c;
            if (in < 1.2f) {
                c = ART_EDGE;
            } else if (in < 4.2f) {
                // the gold frame, lit along its upper edge
                float v = 0.85f - 0.45f * (y - top) / (bottom - top) - 0.12f * (in - 1.2f);
                c = GOLD_FIRST + (int)std::floor(v * (GOLD_COUNT - 1) + ordered_dither(x, y));
            } else if (in < 5.2f) {
                c = ART_EDGE;
            } else {
                // the plaque: deep teal, a soft glow behind the name
                float dx = (x - PANEL_W / 2.0f) / 330.0f, dy = (y - 80.0f) / 140.0f;
                float glow = 1.0f - std::sqrt(dx * dx + dy * dy);
                if (glow < 0) glow = 0;
                float v = 0.12f + 0.75f * glow;
                int shade = (int)std::floor(v * (PLAQUE_COUNT - 1) + ordered_dither(x, y));
                if (shade > PLAQUE_COUNT - 1) shade = PLAQUE_COUNT - 1;
                c = PLAQUE_FIRST + shade;
            }
            putpixel(bmp, x, y, c);
        }

    // big balls at both ends of the plaque
    static const struct { float x, y, r; int colour; } balls[] = {
        { 64, 118, 38, 0 }, { 118, 176, 24, 2 }, { 40, 190, 16, 5 },
        { 546, 118, 38, 4 }, { 492, 176, 24, 1 }, { 570, 190, 16, 6 }
    };
    for (const auto &b : balls) {
        draw_sphere_shadow(bmp, b.x + b.r * 0.25f, b.y + b.r * 0.3f, b.r, 5);
        draw_shaded_sphere(bmp, b.x, b.y, b.r, b.colour, 1);
    }

    const char *name = "Zentova";
    int scale = 8;
    draw_title_text(bmp, name, (PANEL_W - title_text_width(name, scale)) / 2, 44, scale);

    // the eight balls of the game in a row under the name
    for (int i = 0; i < BALL_COLORS; i++) {
        float cx = PANEL_W / 2.0f + (i - 3.5f) * 30, cy = 182;
        draw_sphere_shadow(bmp, cx + 3, cy + 4, 12, 5);
        draw_shaded_sphere(bmp, cx, cy, 12, i, 1);
        draw_ball_mark(bmp, (int)cx - 3, (int)cy - 3, i);
    }
    return bmp;
}
