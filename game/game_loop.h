// One game: set-up, the frame loop and the closing slide-out.
#pragma once

#include "game/game_state.h"

// Returns the game's last state: its score, balls and level.
game_state play_game();

// The pieces of play_game, for the tests to run frame by frame.
void begin_game(game_state &game);      // set-up up to the first frame
void run_game_frame(game_state &game);  // one frame, every step in order
void slide_out();
