// The game's one palette: the five fixed indices the code draws with, and
// the shading ramps of the pictures.
#include "data/builder.h"
#include "common/colors.h"

#include <cmath>

// A colour key of a ramp: position 0..1 and a 6-bit colour.
struct color_key {
    float at;
    float r, g, b;
};

// Fills count entries from first with the colours between the keys.
static void fill_ramp(PALETTE pal, int first, int count, const color_key *keys, int key_count)
{
    for (int i = 0; i < count; i++) {
        float t = count > 1 ? (float)i / (count - 1) : 0.0f;
        int k = 0;
        while (k < key_count - 2 && t > keys[k + 1].at)
            k++;
        const color_key &a = keys[k];
        const color_key &b = keys[k + 1];
        float u = (t - a.at) / (b.at - a.at);
        if (u < 0) u = 0;
        if (u > 1) u = 1;
        pal[first + i].r = (unsigned char)std::lround(a.r + (b.r - a.r) * u);
        pal[first + i].g = (unsigned char)std::lround(a.g + (b.g - a.g) * u);
        pal[first + i].b = (unsigned char)std::lround(a.b + (b.b - a.b) * u);
        pal[first + i].filler = 0;
    }
}

static void set_entry(PALETTE pal, int index, int r, int g, int b)
{
    pal[index].r = (unsigned char)r;
    pal[index].g = (unsigned char)g;
    pal[index].b = (unsigned char)b;
    pal[index].filler = 0;
}

// The middle colour of each ball: red, yellow, green, cyan, blue, pink,
// violet and pearl white, so neighbours also differ in lightness.
static const float BALL_HUES[BALL_COLORS][3] = {
    { 58, 8, 6 },
    { 63, 50, 4 },
    { 8, 46, 10 },
    { 6, 50, 58 },
    { 8, 18, 60 },
    { 63, 20, 44 },
    { 36, 10, 54 },
    { 50, 52, 56 }
};

// Palette index of shade 0..15 (dark rim to highlight) of a ball colour.
int ball_shade(int colour, int shade)
{
    if (shade < 0) shade = 0;
    if (shade >= BALL_RAMP_COUNT) shade = BALL_RAMP_COUNT - 1;
    return BALL_RAMP_FIRST + colour * BALL_RAMP_COUNT + shade;
}

// Builds the whole palette.
void make_palette(PALETTE pal)
{
    for (int i = 0; i < PAL_SIZE; i++)
        set_entry(pal, i, 0, 0, 0);

    static const color_key sky[] = {
        { 0.00f, 1, 1, 5 }, { 0.35f, 4, 5, 16 }, { 0.70f, 12, 8, 28 }, { 1.00f, 30, 17, 42 }
    };
    fill_ramp(pal, SKY_FIRST, SKY_COUNT, sky, 4);

    static const color_key gold[] = {
        { 0.00f, 12, 5, 1 }, { 0.30f, 34, 17, 2 }, { 0.60f, 56, 38, 6 },
        { 0.82f, 63, 53, 20 }, { 1.00f, 63, 63, 50 }
    };
    fill_ramp(pal, GOLD_FIRST, GOLD_COUNT, gold, 5);

    static const color_key slate[] = {
        { 0.00f, 2, 3, 8 }, { 0.5f, 11, 13, 25 }, { 1.00f, 24, 28, 44 }
    };
    fill_ramp(pal, SLATE_FIRST, SLATE_COUNT, slate, 3);

    static const color_key plaque[] = {
        { 0.00f, 2, 4, 10 }, { 0.6f, 7, 14, 24 }, { 1.00f, 16, 30, 40 }
    };
    fill_ramp(pal, PLAQUE_FIRST, PLAQUE_COUNT, plaque, 3);

    static const color_key grey[] = { { 0.0f, 5, 5, 7 }, { 1.0f, 63, 63, 63 } };
    fill_ramp(pal, GREY_FIRST, GREY_COUNT, grey, 2);

    // Each ball: nearly black in its hue, its full colour at shade 11, then
    // toward white for the highlight.
    for (int c = 0; c < BALL_COLORS; c++) {
        const float *h = BALL_HUES[c];
        const color_key keys[] = {
            { 0.0f, h[0] * 0.10f, h[1] * 0.10f, h[2] * 0.12f + 1 },
            { 0.40f, h[0] * 0.55f, h[1] * 0.55f, h[2] * 0.55f },
            { 0.73f, h[0], h[1], h[2] },
            { 1.0f, 63, 63, 63 }
        };
        fill_ramp(pal, ball_shade(c, 0), BALL_RAMP_COUNT, keys, 4);
    }

    // Spare entries: a dim grey ramp, so nothing is left undefined.
    static const color_key spare[] = { { 0.0f, 8, 8, 10 }, { 1.0f, 40, 40, 44 } };
    fill_ramp(pal, 48, 16, spare, 2);
    fill_ramp(pal, 80, 8, spare, 2);
    fill_ramp(pal, 103, 9, spare, 2);

    set_entry(pal, ART_EDGE, 0, 0, 6);             // dark edge of letters and frames
    set_entry(pal, COLOR_GAME_FILL, 4, 6, 15);     // deep night blue
    set_entry(pal, COLOR_OUTLINE_GO, 4, 34, 10);    // "go" green
    set_entry(pal, COLOR_OUTLINE, 56, 20, 0);      // vivid orange: halos, cursor ring, brackets
    set_entry(pal, COLOR_TEXT, 63, 58, 42);        // warm pale gold
    set_entry(pal, COLOR_PAPER, 11, 12, 27);       // dusky blue
}
