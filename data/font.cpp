// The game font: hand-drawn glyphs for printable ASCII, turned into a
// single-colour Allegro font through the grabber's font-from-image layout.
#include "data/builder.h"
#include "data/font_glyphs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { GLYPH_COUNT = FONT_LAST_CHAR - FONT_FIRST_CHAR + 1, GLYPH_MAX_W = 8 };

static int glyphs_parsed = 0;
static int glyph_widths[GLYPH_COUNT];
static unsigned char glyph_bits[GLYPH_COUNT][FONT_HEIGHT][GLYPH_MAX_W];

// Reads FONT_GLYPH_ART into the glyph tables once. A glyph that is missing
// or malformed is a mistake in the art and stops the builder.
static void parse_glyphs()
{
    if (glyphs_parsed)
        return;
    std::memset(glyph_widths, 0, sizeof glyph_widths);
    std::memset(glyph_bits, 0, sizeof glyph_bits);

    const char *p = FONT_GLYPH_ART;
    int current = -1, row = 0;
    while (*p) {
        const char *end = std::strchr(p, '\n');
        int len = end ? (int)(end - p) : (int)std::strlen(p);
        if (len >= 2 && p[0] == '@') {
            current = (unsigned char)p[1] - FONT_FIRST_CHAR;
            row = 0;
        } else if (len > 0 && current >= 0 && current < GLYPH_COUNT) {
            if (row >= FONT_HEIGHT || len > GLYPH_MAX_W
                || (glyph_widths[current] && glyph_widths[current] != len)) {
                std::fprintf(stderr, "font art: bad row %d of glyph '%c'\n", row,
                                current + FONT_FIRST_CHAR);
                std::exit(1);
            }
            glyph_widths[current] = len;
            for (int x = 0; x < len; x++)
                glyph_bits[current][row][x] = p[x] == '#';
            row++;
        }
        p += len;
        if (*p == '\n')
            p++;
    }
    for (int i = 0; i < GLYPH_COUNT; i++) {
        if (!glyph_widths[i]) {
            std::fprintf(stderr, "font art: glyph '%c' is missing\n", i + FONT_FIRST_CHAR);
            std::exit(1);
        }
    }
    glyphs_parsed = 1;
}

// Width of a glyph's art, without the column of spacing after it.
int glyph_width(int c)
{
    parse_glyphs();
    if (c < FONT_FIRST_CHAR || c > FONT_LAST_CHAR)
        return 0;
    return glyph_widths[c - FONT_FIRST_CHAR];
}

// 1 where glyph c has ink at (x, y) of its art.
int glyph_ink(int c, int x, int y)
{
    parse_glyphs();
    if (c < FONT_FIRST_CHAR || c > FONT_LAST_CHAR)
        return 0;
    int i = c - FONT_FIRST_CHAR;
    if (x < 0 || y < 0 || x >= glyph_widths[i] || y >= FONT_HEIGHT)
        return 0;
    return glyph_bits[i][y][x];
}

// Builds the font. The glyphs are laid out as the grabber's font image (an
// 8-bit picture where colour 255 frames each cell, colour 0 is paper and
// colour 1 ink, one row of 16 cells after another, starting at the space)
// and grabbed from it, which gives a single-colour proportional font.
FONT *make_font()
{
    parse_glyphs();
    const int per_row = 16;
    const int rows = (GLYPH_COUNT + per_row - 1) / per_row;
    const int cell_w = GLYPH_MAX_W + 2;
    BITMAP *image = create_bitmap_ex(8, per_row * cell_w + 2, rows * (FONT_HEIGHT + 1) + 2);
    clear_to_color(image, 255);

    for (int i = 0; i < GLYPH_COUNT; i++) {
        int row_y = (i / per_row) * (FONT_HEIGHT + 1) + 1;
        // cells of one row follow each other, sharing their frame lines
        int x = 1;
        for (int j = (i / per_row) * per_row; j < i; j++)
            x += glyph_widths[j] + 1 + 1;
        int w = glyph_widths[i] + 1;
        rectfill(image, x, row_y, x + w - 1, row_y + FONT_HEIGHT - 1, 0);
        for (int y = 0; y < FONT_HEIGHT; y++)
            for (int gx = 0; gx < glyph_widths[i]; gx++)
                if (glyph_bits[i][y][gx])
                    putpixel(image, x + gx, row_y + y, 1);
    }

    FONT *f = grab_font_from_bitmap(image);
    destroy_bitmap(image);
    return f;
}
