// The game music follows play: a theme for each stretch of levels, and a
// danger layer that comes in as the board fills.
#pragma once

#include "game/game_state.h"

enum {
    THEME_LEVEL_2 = 7,          // the second theme from this level on
    THEME_LEVEL_3 = 14,         // the third
    DANGER_ON_BALLS = 56,       // balls on the board that bring the layer in
    DANGER_OFF_BALLS = 44,      // and that let it go again
    DANGER_VOLUME = 110,        // its channel volume when in
    DANGER_STEP = 2             // volume steps a frame, in and out
};

// Whether the data file holds the further themes (objects 13 and 14): only
// then does the music follow play; otherwise the first theme plays on as
// it always has.
bool music_follows_play();

// One frame: the theme for the level (taking over on the next bar line),
// and the danger layer's volume for the board.
void follow_game_music(game_state &game);

// At the end of a game: the danger layer leaves with it.
void end_game_music(game_state &game);
