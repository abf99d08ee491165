// Levels, match fanfares, the ball supply, middle-row matching and the
// full board that ends a game.
#pragma once

#include "game/game_state.h"

void raise_level(game_state &game);
void step_fanfare(game_state &game);
void supply_ball(game_state &game);
void check_middle_row(game_state &game);
void check_full_board(game_state &game);
