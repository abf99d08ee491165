// Drawing of the game screen on back_buffer: the backdrop, the board, the
// cursor and the score panel.
#pragma once

#include "game/game_state.h"

// The score panel: the rectangle restored and sent to the screen every
// frame, and its three lines of text, SCORE_LINE_STEP apart.
enum {
    SCORE_PANEL_X = 60,
    SCORE_PANEL_Y = 115,
    SCORE_PANEL_W = 120,
    SCORE_PANEL_H = 65,
    SCORE_LINE_STEP = 25
};

void draw_board(const game_state &game);
void draw_cursor(int col, int shift);
void draw_score_panel(const game_state &game);

// The still parts of the set-up picture.
void draw_game_backdrop();
void draw_start_panel();
void draw_resting_balls();
