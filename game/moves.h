// The player's moves: cursor slides, column and middle-row rotations, and
// Esc, which ends the game.
#pragma once

#include "game/game_state.h"

void read_game_keys(game_state &game);
void check_escape(game_state &game);
void advance_move(game_state &game);
