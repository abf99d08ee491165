// The player's moves: cursor slides, column and middle-row rotations.
#pragma once

#include "game/game_state.h"

void read_game_keys(game_state &game);
void advance_move(game_state &game);
