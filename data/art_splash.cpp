// The intro picture: the game's name in big gold letters over a night sky,
// with a string of the game's balls and a few big ones around it.
#include "data/builder.h"
#include "common/colors.h"

#include <cmath>

// Fills bmp with the sky: dark at the edges, glowing violet around
// (glow_x, glow_y), blended by the ordered dither.
static void draw_sky(BITMAP *bmp, float glow_x, float glow_y, float glow_r)
{
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++) {
            float dx = (x - glow_x) / glow_r, dy = (y - glow_y) / (glow_r * 0.8f);
            float glow = 1.0f - std::sqrt(dx * dx + dy * dy);
            if (glow < 0) glow = 0;
            float v = 0.10f + 0.22f * y / bmp->h + 0.75f * glow * glow;
            int shade = (int)std::floor(v * (SKY_COUNT - 1) + ordered_dither(x, y));
            if (shade < 0) shade = 0;
            if (shade > SKY_COUNT - 1) shade = SKY_COUNT - 1;
            putpixel(bmp, x, y, SKY_FIRST + shade);
        }
}

// Darkens the backdrop under a sphere's shadow, a soft-edged disc.
void draw_sphere_shadow(BITMAP *bmp, float cx, float cy, float r, int amount)
{
    for (int y = (int)(cy - r) - 1; y <= (int)(cy + r) + 1; y++)
        for (int x = (int)(cx - r) - 1; x <= (int)(cx + r) + 1; x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy) / r;
            if (d > 1.0f)
                continue;
            float k = d < 0.7f ? 1.0f : (1.0f - d) / 0.3f;
            darken_pixel(bmp, x, y, (int)std::floor(amount * k + ordered_dither(x, y)));
        }
}

// Text in the game font, pale gold with a dark outline.
static void draw_framed_text(BITMAP *bmp, FONT *font, const char *text, int x, int y)
{
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            if (dx || dy)
                textout_ex(bmp, font, text, x + dx, y + dy, ART_EDGE, -1);
    textout_ex(bmp, font, text, x, y, COLOR_TEXT, -1);
}

// The program's own small random numbers for scattering stars, seeded the
// same on every build.
static unsigned splash_seed = 12345;
static int splash_random(int n)
{
    splash_seed = splash_seed * 1103515245u + 12345u;
    return (int)((splash_seed >> 16) % (unsigned)n);
}

// A star: one bright pixel, the bigger ones with a faint cross of light.
static void draw_star(BITMAP *bmp, int x, int y, int size)
{
    int bright = GREY_FIRST + GREY_COUNT - 1 - (size == 0 ? 6 : 0);
    putpixel(bmp, x, y, bright);
    if (size > 0) {
        for (int i = 1; i <= size + 1; i++) {
            int c = GREY_FIRST + GREY_COUNT - 3 - 3 * i;
            putpixel(bmp, x - i, y, c);
            putpixel(bmp, x + i, y, c);
            putpixel(bmp, x, y - i, c);
            putpixel(bmp, x, y + i, c);
        }
    }
}

// A big decorative ball with its shadow cast down and to the right.
static void draw_big_ball(BITMAP *bmp, float cx, float cy, float r, int colour)
{
    draw_sphere_shadow(bmp, cx + r * 0.25f, cy + r * 0.3f, r * 1.02f, 8);
    draw_shaded_sphere(bmp, cx, cy, r, colour, 1);
}

// Builds the 640 x 480 intro picture.
BITMAP *make_splash(FONT *font)
{
    BITMAP *bmp = create_bitmap_ex(8, 640, 480);
    draw_sky(bmp, 320, 170, 430);

    splash_seed = 12345;
    for (int i = 0; i < 110; i++) {
        int x = splash_random(640), y = splash_random(480);
        int size = splash_random(10) == 0 ? 1 + splash_random(2) : 0;
        draw_star(bmp, x, y, size);
    }

    // big balls in the corners, half out of the picture
    draw_big_ball(bmp, 62, 440, 78, 0);
    draw_big_ball(bmp, 596, 428, 92, 4);
    draw_big_ball(bmp, 588, 58, 40, 1);
    draw_big_ball(bmp, 40, 48, 27, 2);
    draw_big_ball(bmp, 178, 440, 24, 5);
    draw_big_ball(bmp, 462, 446, 20, 3);

    // the string of the eight balls, gently curved, each with its mark
    for (int i = 0; i < BALL_COLORS; i++) {
        float t = (i - 3.5f) / 3.5f;
        float cx = 320 + (i - 3.5f) * 44, cy = 318 + 22 * t * t;
        draw_sphere_shadow(bmp, cx + 5, cy + 6, 18, 7);
        draw_shaded_sphere(bmp, cx, cy, 18, i, 1);
        draw_ball_mark(bmp, (int)cx - 3, (int)cy - 3, i);
    }

    const char *name = "Zentova";
    int scale = 11;
    draw_title_text(bmp, name, (640 - title_text_width(name, scale)) / 2, 96, scale);

    // the subtitle in the game font at twice its size
    const char *subtitle = "alinhe as cores no meio do tabuleiro";
    int w = text_length(font, subtitle) + 2, h = text_height(font) + 2;
    BITMAP *line = create_bitmap_ex(8, w, h);
    clear_bitmap(line);
    draw_framed_text(line, font, subtitle, 1, 1);
    stretch_sprite(bmp, line, 320 - w, 232, 2 * w, 2 * h);
    destroy_bitmap(line);
    return bmp;
}
