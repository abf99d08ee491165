// The board: 7 columns by 15 rows; balls drift toward the middle row.
#pragma once

#include "common/data_index.h"

enum {
    BOARD_COLS = 7,
    BOARD_ROWS = 15,
    MIDDLE_ROW = 7,         // the scoring row
    CELL_SIZE = 20,         // pixels between neighbouring cells
    CELL_EMPTY = -1,        // no ball
    CELL_RESERVED = -2,     // no ball, but an upper ball is moving in
    BOARD_X = 250,          // screen position of cell (0, 0)
    BOARD_Y = 90,
    BOARD_W = BOARD_COLS * CELL_SIZE,
    BOARD_H = BOARD_ROWS * CELL_SIZE,
    MIDDLE_ROW_Y = BOARD_Y + CELL_SIZE * MIDDLE_ROW  // top of the middle row
};

// [column][row]: colour 0..7, CELL_EMPTY or CELL_RESERVED.
extern int board_color[BOARD_COLS][BOARD_ROWS];
// [column][row]: pixels the ball has moved toward the next cell (signed).
extern int board_offset[BOARD_COLS][BOARD_ROWS];

void reset_board();
void settle_balls();
