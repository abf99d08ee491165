// Drawing of the game screen on back_buffer: the backdrop, the board, the
// cursor and the score panel.
#pragma once

#include "game/game_state.h"

void draw_board(const game_state &game);
void draw_cursor(int col, int shift);
void draw_score_panel(const game_state &game);

// The still parts of the set-up picture.
void draw_game_backdrop();
void draw_start_panel();
void draw_resting_balls();
