// The eight balls: shaded spheres lit from the upper left, each with its
// own small mark so that colour-blind players can tell them apart.
#include "data/builder.h"

#include <cmath>

// Threshold 0..1 of the 4x4 ordered dither at (x, y).
float ordered_dither(int x, int y)
{
    static const int bayer[4][4] = {
        { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 }
    };
    return (bayer[y & 3][x & 3] + 0.5f) / 16.0f;
}

// Brightness 0..1 of a sphere's surface at normal (nx, ny, nz): a key light
// from the upper left with a sharp highlight, and a faint bounce from the
// lower right.
static float sphere_light(float nx, float ny, float nz)
{
    const float lx = -0.52f, ly = -0.64f, lz = 0.56f;
    float diffuse = nx * lx + ny * ly + nz * lz;
    if (diffuse < 0) diffuse = 0;
    // reflection of the light about the normal, seen from the front
    float rz = 2 * diffuse * nz - lz;
    float specular = rz > 0 ? std::pow(rz, 40.0f) : 0.0f;
    float bounce = 0.5f * nx + 0.6f * ny + 0.2f * nz;
    if (bounce < 0) bounce = 0;
    return 0.10f + 0.62f * diffuse + 0.10f * bounce * bounce + 0.55f * specular;
}

// Draws a shaded sphere of ball colour colour with centre (cx, cy) and
// radius r (pixel centres at +0.5). With dither the shades are blended by
// the ordered dither, for big spheres; small ones are rounded.
void draw_shaded_sphere(BITMAP *bmp, float cx, float cy, float r, int colour, int dither)
{
    int x0 = (int)std::floor(cx - r), x1 = (int)std::ceil(cx + r);
    int y0 = (int)std::floor(cy - r), y1 = (int)std::ceil(cy + r);
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            float dx = (x + 0.5f - cx) / r, dy = (y + 0.5f - cy) / r;
            float d2 = dx * dx + dy * dy;
            if (d2 > 1.0f)
                continue;
            float nz = std::sqrt(1.0f - d2);
            float v = sphere_light(dx, dy, nz);
            // a darker rim so the ball stands out from what is behind it
            float edge = std::sqrt(d2) * r;
            if (edge > r - 1.2f)
                v *= 0.7f;
            float level = v * (BALL_RAMP_COUNT - 1);
            int shade = dither ? (int)std::floor(level + ordered_dither(x, y))
                               : (int)std::lround(level);
            putpixel(bmp, x, y, ball_shade(colour, shade));
        }
    }
}

// The marks, 7 x 7, one per colour: dot, ring, plus, bar, triangle,
// square, diamond and cross.
static const char *const BALL_MARKS[BALL_COLORS][7] = {
    { ".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......." },
    { "..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.." },
    { "...#...", "...#...", "...#...", "#######", "...#...", "...#...", "...#..." },
    { ".......", ".......", "#######", "#######", "#######", ".......", "......." },
    { "...#...", "...#...", "..###..", "..###..", ".#####.", ".#####.", "#######" },
    { "#######", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#######" },
    { "...#...", "..#.#..", ".#...#.", "#.....#", ".#...#.", "..#.#..", "...#..." },
    { "#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#" }
};

// Light balls (yellow, cyan, pearl) carry a darker mark, the others a
// lighter one; the mark follows the sphere's shading, as if set in the glass.
static const int MARK_SHADE_STEP[BALL_COLORS] = { 6, -6, 6, -6, 6, 5, 6, -6 };

// Draws the mark of a ball colour with its top-left corner at (x, y).
void draw_ball_mark(BITMAP *bmp, int x, int y, int colour)
{
    for (int my = 0; my < 7; my++) {
        for (int mx = 0; mx < 7; mx++) {
            if (BALL_MARKS[colour][my][mx] != '#')
                continue;
            int px = x + mx, py = y + my;
            int shade = getpixel(bmp, px, py) - ball_shade(colour, 0);
            putpixel(bmp, px, py, ball_shade(colour, shade + MARK_SHADE_STEP[colour]));
        }
    }
}

// One ball, 20 x 20: the sphere has its centre pixel at (9, 10), so the
// cursor ring and the guide lines of the game sit around it; colour 0
// outside it. The mark sits a little below and right of the centre, clear
// of the highlight.
BITMAP *make_ball(int colour)
{
    BITMAP *bmp = create_bitmap_ex(8, BALL_SIZE, BALL_SIZE);
    clear_bitmap(bmp);
    draw_shaded_sphere(bmp, 9.5f, 10.5f, 9.45f, colour, 0);
    draw_ball_mark(bmp, 7, 8, colour);
    return bmp;
}
