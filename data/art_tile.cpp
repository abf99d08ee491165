// The backdrop tile: a bevelled slate block with a shallow round socket,
// laid at a 20 px pitch under the board and the left panel.
#include "data/builder.h"

#include <cmath>

// A small fixed grain in -1..1 for the stone, the same on every build.
static float stone_grain(int x, int y)
{
    unsigned h = (unsigned)(x * 374761393u + y * 668265263u);
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return ((h & 255) / 255.0f) * 2.0f - 1.0f;
}

// Builds the tile. It is a whole block, so tiles side by side join without
// a seam, and it has no colour-0 pixels: the game fill never shows through.
BITMAP *make_tile()
{
    BITMAP *bmp = create_bitmap_ex(8, BALL_SIZE, BALL_SIZE);
    for (int y = 0; y < BALL_SIZE; y++) {
        for (int x = 0; x < BALL_SIZE; x++) {
            float v = 8.5f + 0.6f * stone_grain(x, y);
            // the socket: a shallow bowl, its far (lower right) wall lit
            float dx = x + 0.5f - 9.5f, dy = y + 0.5f - 10.5f;
            float d = std::sqrt(dx * dx + dy * dy);
            float toward_light = -(0.55f * dx + 0.65f * dy) / (d + 0.01f);
            if (d < 8.2f) {
                float wall = d / 8.2f;
                v = 5.2f - 2.4f * wall * wall * toward_light + 0.4f * stone_grain(x, y);
            } else if (d < 9.8f) {
                // the socket's lip catches the light on its upper left
                v = 9.0f + 2.8f * toward_light;
            }
            // bevel of the block: light top and left edges, dark bottom and right
            if (x == 0 || y == 0)
                v = 12.5f;
            if (x == BALL_SIZE - 1 || y == BALL_SIZE - 1)
                v = 3.0f;
            if ((x == 0 && y == BALL_SIZE - 1) || (x == BALL_SIZE - 1 && y == 0))
                v = 8.0f;
            int shade = (int)std::lround(v);
            if (shade < 1) shade = 1;
            if (shade > SLATE_COUNT - 1) shade = SLATE_COUNT - 1;
            putpixel(bmp, x, y, SLATE_FIRST + shade);
        }
    }
    return bmp;
}
