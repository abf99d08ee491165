// Palette indices that the code draws with. The palette itself is built by
// the data builder (data/palette.cpp) and stored in data.dat.
#pragma once

enum {
    COLOR_TEXT = 103,        // every text, the guide lines of the middle row
    COLOR_OUTLINE = 87,      // text outlines, the cursor ring, menu brackets
    COLOR_OUTLINE_GO = 57,   // outline of the start text of a game
    COLOR_PAPER = 255,       // menu, credits and instructions background
    COLOR_GAME_FILL = 52     // game screen fill under the tiles
};
