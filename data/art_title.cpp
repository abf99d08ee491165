// Big title letters: the font's glyphs blown up into round gold tubes with
// a dark edge and a drop shadow.
#include "data/builder.h"
#include "common/colors.h"

#include <cmath>
#include <vector>

// One stroke of a big letter: the segment between two ink pixel centres.
struct stroke {
    float ax, ay, bx, by;
};

// Darkens a backdrop pixel by amount shades within its ramp; pixels of
// other colours are left alone.
void darken_pixel(BITMAP *bmp, int x, int y, int amount)
{
    if (x < 0 || y < 0 || x >= bmp->w || y >= bmp->h)
        return;
    int c = getpixel(bmp, x, y);
    int first = -1;
    if (c >= SKY_FIRST && c < SKY_FIRST + SKY_COUNT)
        first = SKY_FIRST;
    else if (c >= PLAQUE_FIRST && c < PLAQUE_FIRST + PLAQUE_COUNT)
        first = PLAQUE_FIRST;
    if (first < 0)
        return;
    c -= amount;
    if (c < first)
        c = first;
    putpixel(bmp, x, y, c);
}

// The letters of the game's name drawn as pen strokes, in glyph units
// (1 unit = scale px): capitals from y 0.5 to the baseline at 8.5, the
// x-height from 3.5. Other characters fall back to the font's pixels.
struct pen {
    std::vector<stroke> *strokes;
    float ox, oy, s;
    float last_x, last_y;
};

static void pen_line(pen &p, float ax, float ay, float bx, float by)
{
    p.strokes->push_back({ p.ox + ax * p.s, p.oy + ay * p.s, p.ox + bx * p.s, p.oy + by * p.s });
    p.last_x = bx;
    p.last_y = by;
}

// An elliptical arc around (cx, cy) from angle a0 to a1 in degrees (0 is
// to the right, 90 downward), as short straight pieces.
static void pen_arc(pen &p, float cx, float cy, float rx, float ry, float a0, float a1)
{
    const int pieces = 24;
    const float to_rad = 3.14159265f / 180.0f;
    float px = cx + rx * std::cos(a0 * to_rad), py = cy + ry * std::sin(a0 * to_rad);
    for (int i = 1; i <= pieces; i++) {
        float a = (a0 + (a1 - a0) * i / pieces) * to_rad;
        float qx = cx + rx * std::cos(a), qy = cy + ry * std::sin(a);
        pen_line(p, px, py, qx, qy);
        px = qx;
        py = qy;
    }
}

// Adds the strokes of letter c with its cell's top-left at (ox, oy) to
// strokes (when not null) and returns its advance in units, or 0 when the
// letter has no pen form.
static float pen_letter(std::vector<stroke> *strokes, int c, float ox, float oy, float s)
{
    std::vector<stroke> scratch;
    pen p = { strokes ? strokes : &scratch, ox, oy, s, 0, 0 };
    switch (c) {
    case 'Z':
        pen_line(p, 0.6f, 0.5f, 5.0f, 0.5f);
        pen_line(p, 5.0f, 0.5f, 0.5f, 8.5f);
        pen_line(p, 0.5f, 8.5f, 5.1f, 8.5f);
        return 6.6f;
    case 'e':
        pen_line(p, 0.5f, 6.0f, 5.0f, 6.0f);
        pen_arc(p, 2.75f, 6.0f, 2.25f, 2.5f, 0.0f, -305.0f);
        return 6.5f;
    case 'n':
        pen_line(p, 0.5f, 3.5f, 0.5f, 8.5f);
        pen_arc(p, 2.75f, 5.7f, 2.25f, 2.2f, 180.0f, 360.0f);
        pen_line(p, 5.0f, 5.7f, 5.0f, 8.5f);
        return 6.5f;
    case 't':
        pen_line(p, 1.7f, 1.0f, 1.7f, 7.0f);
        pen_arc(p, 3.2f, 7.0f, 1.5f, 1.5f, 180.0f, 90.0f);
        pen_line(p, 3.2f, 8.5f, 3.9f, 8.5f);
        pen_line(p, 0.2f, 3.5f, 3.8f, 3.5f);
        return 5.3f;
    case 'o':
        pen_arc(p, 2.75f, 6.0f, 2.25f, 2.5f, 0.0f, 360.0f);
        return 6.5f;
    case 'v':
        pen_line(p, 0.4f, 3.5f, 2.75f, 8.5f);
        pen_line(p, 2.75f, 8.5f, 5.1f, 3.5f);
        return 6.5f;
    case 'a':
        pen_arc(p, 2.6f, 6.2f, 2.1f, 2.3f, 0.0f, 360.0f);
        pen_line(p, 4.9f, 3.6f, 4.9f, 8.5f);
        return 6.4f;
    }
    return 0.0f;
}

// Advance width of text in big letters of the given scale.
int title_text_width(const char *text, int scale)
{
    float w = 0;
    for (const char *p = text; *p; p++) {
        int c = (unsigned char)*p;
        float pen_w = pen_letter(nullptr, c, 0, 0, 1);
        w += pen_w > 0 ? pen_w : glyph_width(c) + 1;
    }
    return w > 1 ? (int)(w * scale) - scale : 0;
}

// The strokes of text with the top-left of its first glyph cell at (x, y).
// Letters without a pen form use the font's glyph: every ink pixel joined
// to its right and lower neighbours, and to a diagonal neighbour where no
// straight path joins them.
static std::vector<stroke> title_strokes(const char *text, int x, int y, int scale)
{
    std::vector<stroke> strokes;
    float s = (float)scale;
    float gx0 = x;
    for (const char *p = text; *p; p++) {
        int c = (unsigned char)*p;
        float pen_w = pen_letter(&strokes, c, gx0, y, s);
        if (pen_w > 0) {
            gx0 += pen_w * s;
            continue;
        }
        for (int gy = 0; gy < FONT_HEIGHT; gy++) {
            for (int gx = 0; gx < glyph_width(c); gx++) {
                if (!glyph_ink(c, gx, gy))
                    continue;
                float ax = gx0 + (gx + 0.5f) * s, ay = y + (gy + 0.5f) * s;
                strokes.push_back({ ax, ay, ax, ay });
                if (glyph_ink(c, gx + 1, gy))
                    strokes.push_back({ ax, ay, ax + s, ay });
                if (glyph_ink(c, gx, gy + 1))
                    strokes.push_back({ ax, ay, ax, ay + s });
                if (glyph_ink(c, gx + 1, gy + 1) && !glyph_ink(c, gx + 1, gy) && !glyph_ink(c, gx, gy + 1))
                    strokes.push_back({ ax, ay, ax + s, ay + s });
                if (glyph_ink(c, gx - 1, gy + 1) && !glyph_ink(c, gx - 1, gy) && !glyph_ink(c, gx, gy + 1))
                    strokes.push_back({ ax, ay, ax - s, ay + s });
            }
        }
        gx0 += (glyph_width(c) + 1) * s;
    }
    return strokes;
}

// Distance from (px, py) to the nearest stroke; (ux, uy) is the unit
// direction from that stroke's nearest point toward (px, py).
static float nearest_stroke(const std::vector<stroke> &strokes, float px, float py, float *ux, float *uy)
{
    float best = 1e9f, bx = 0, by = 0;
    for (const stroke &k : strokes) {
        float vx = k.bx - k.ax, vy = k.by - k.ay;
        float len2 = vx * vx + vy * vy;
        float t = 0;
        if (len2 > 0) {
            t = ((px - k.ax) * vx + (py - k.ay) * vy) / len2;
            if (t < 0) t = 0;
            if (t > 1) t = 1;
        }
        float qx = k.ax + vx * t - px, qy = k.ay + vy * t - py;
        float d = qx * qx + qy * qy;
        if (d < best) {
            best = d;
            bx = -qx;
            by = -qy;
        }
    }
    float d = std::sqrt(best);
    *ux = d > 0 ? bx / d : 0;
    *uy = d > 0 ? by / d : 0;
    return d;
}

// Draws text in big round gold letters, the top-left of the first glyph
// cell at (x, y), scale pixels per glyph pixel.
void draw_title_text(BITMAP *bmp, const char *text, int x, int y, int scale)
{
    std::vector<stroke> strokes = title_strokes(text, x, y, scale);
    float radius = 0.70f * scale;
    float edge = scale >= 8 ? 3.0f : 2.0f;
    float shadow = 0.45f * scale;
    int x0 = x - scale, x1 = x + title_text_width(text, scale) + 2 * scale;
    int y0 = y - scale, y1 = y + (FONT_HEIGHT + 1) * scale;
    float top = y, height = 9.0f * scale;

    // the drop shadow, down and to the right
    for (int py = y0; py < y1; py++)
        for (int px = x0; px < x1; px++) {
            float ux, uy;
            float d = nearest_stroke(strokes, px + 0.5f - shadow, py + 0.5f - shadow, &ux, &uy);
            if (d < radius + edge)
                darken_pixel(bmp, px, py, 7);
        }

    // the letters: a dark edge, then the tube lit from the upper left
    for (int py = y0; py < y1; py++)
        for (int px = x0; px < x1; px++) {
            float ux, uy;
            float d = nearest_stroke(strokes, px + 0.5f, py + 0.5f, &ux, &uy);
            if (d >= radius + edge || px < 0 || py < 0 || px >= bmp->w || py >= bmp->h)
                continue;
            if (d >= radius) {
                putpixel(bmp, px, py, ART_EDGE);
                continue;
            }
            float t = d / radius;
            float nx = ux * t, ny = uy * t, nz = std::sqrt(1.0f - t * t);
            float diffuse = -0.5f * nx - 0.6f * ny + 0.62f * nz;
            if (diffuse < 0) diffuse = 0;
            float rz = 2 * diffuse * nz - 0.62f;
            float specular = rz > 0 ? std::pow(rz, 16.0f) : 0.0f;
            float fall = (py - top) / height;
            float v = 0.18f + 0.70f * diffuse * (1.05f - 0.3f * fall) + 0.5f * specular;
            int shade = (int)std::floor(v * (GOLD_COUNT - 1) + ordered_dither(px, py));
            if (shade < 0) shade = 0;
            if (shade > GOLD_COUNT - 1) shade = GOLD_COUNT - 1;
            putpixel(bmp, px, py, GOLD_FIRST + shade);
        }
}
