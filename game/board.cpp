// The board and its settling: balls drift toward the middle row from the
// top and from the bottom, 2 pixels a frame.
#include "game/board.h"

#include "common/random.h"

int board_color[BOARD_COLS][BOARD_ROWS];
int board_offset[BOARD_COLS][BOARD_ROWS];

// Empties the board and deals the starting balls of rows 6, 7 and 8
// (21 draws from the shared generator, row by row, left to right).
void reset_board()
{
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS; r++) {
            board_color[c][r] = CELL_EMPTY;
            board_offset[c][r] = 0;
        }

    for (int r = MIDDLE_ROW - 1; r <= MIDDLE_ROW + 1; r++)
        for (int c = 0; c < BOARD_COLS; c++)
            board_color[c][r] = random_next() % BALL_COLORS;
}

// Upper half, top row first: a ball whose next cell holds no ball reserves
// that cell and moves 2 pixels down; at 20 it arrives there.
static void settle_upper_half()
{
    for (int r = 0; r < MIDDLE_ROW; r++)
        for (int c = 0; c < BOARD_COLS; c++) {
            if (board_color[c][r] < 0 || board_color[c][r + 1] >= 0)
                continue;
            board_offset[c][r] += 2;
            board_color[c][r + 1] = CELL_RESERVED;
            if (board_offset[c][r] >= CELL_SIZE) {
                board_color[c][r + 1] = board_color[c][r];
                board_color[c][r] = CELL_EMPTY;
                board_offset[c][r] = 0;
                board_offset[c][r + 1] = 0;
            }
        }
}

// Lower half, bottom row first: a ball moves 2 pixels up only into a cell
// that is truly empty (a reserved cell belongs to a ball from above).
static void settle_lower_half()
{
    for (int r = BOARD_ROWS - 1; r > MIDDLE_ROW; r--)
        for (int c = 0; c < BOARD_COLS; c++) {
            if (board_color[c][r] < 0 || board_color[c][r - 1] != CELL_EMPTY)
                continue;
            board_offset[c][r] -= 2;
            if (board_offset[c][r] <= -CELL_SIZE) {
                board_color[c][r - 1] = board_color[c][r];
                board_color[c][r] = CELL_EMPTY;
                board_offset[c][r] = 0;
                board_offset[c][r - 1] = 0;
            }
        }
}

// One settling step of the whole board; the middle row itself never moves.
void settle_balls()
{
    settle_upper_half();
    settle_lower_half();
}
