// The starting board and the settling of balls toward the middle row.
#include <gtest/gtest.h>

#include "game/board.h"
#include "game_fixture.h"

// The drawn y of the first ball of column c (and its row), or -1.
static int drawn_ball_y(int c, int *row)
{
    for (int r = 0; r < BOARD_ROWS; r++)
        if (board_color[c][r] >= 0) {
            *row = r;
            return BOARD_Y + CELL_SIZE * r + board_offset[c][r];
        }
    return -1;
}

TEST(Board, StartingBoardFromTheFixedSeed)
{
    random_restart();
    board_color[0][0] = 5;
    board_offset[2][3] = 8;
    reset_board();
    const int expected[3][7] = {
        { 1, 3, 6, 4, 1, 4, 6 },
        { 6, 2, 0, 1, 1, 1, 3 },
        { 1, 3, 3, 6, 3, 4, 7 },
    };
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS; r++) {
            int want = r >= 6 && r <= 8 ? expected[r - 6][c] : CELL_EMPTY;
            EXPECT_EQ(board_color[c][r], want) << "cell " << c << "," << r;
            EXPECT_EQ(board_offset[c][r], 0) << "cell " << c << "," << r;
        }
}

// A lone ball from either end reaches the middle row in its 64th step,
// changing cell in steps 10, 19, ..., 64; its drawn y moves 2 pixels a step
// and 4 in the steps where it arrives in a new cell and goes on at once.
TEST(Board, LoneBallReachesTheMiddleRowInStep64)
{
    struct { int start_row, direction; } cases[] = { { 0, +1 }, { BOARD_ROWS - 1, -1 } };
    for (auto tc : cases) {
        SCOPED_TRACE(tc.start_row);
        clear_board();
        board_color[4][tc.start_row] = 5;

        std::vector<int> changes, ys;
        int row = tc.start_row;
        for (int call = 1; call <= 64; call++) {
            settle_balls();
            int new_row = -1;
            ys.push_back(drawn_ball_y(4, &new_row));
            if (new_row != row)
                changes.push_back(call);
            row = new_row;
        }
        EXPECT_EQ(changes, (std::vector<int> { 10, 19, 28, 37, 46, 55, 64 }));

        std::vector<int> want_ys;
        int y = BOARD_Y + CELL_SIZE * tc.start_row;
        for (int call = 1; call <= 64; call++) {
            bool arrives_and_goes_on = call % 9 == 1 && call > 1 && call < 64;
            y += tc.direction * (arrives_and_goes_on ? 4 : 2);
            want_ys.push_back(y);
        }
        EXPECT_EQ(ys, want_ys);
        EXPECT_EQ(ys.front(), tc.direction > 0 ? 92 : 368);
        EXPECT_EQ(ys[9], tc.direction > 0 ? 112 : 348);
        EXPECT_EQ(ys.back(), 230);

        // The middle row never settles.
        for (int call = 0; call < 40; call++)
            settle_balls();
        EXPECT_EQ(board_color[4][MIDDLE_ROW], 5);
        EXPECT_EQ(board_offset[4][MIDDLE_ROW], 0);
        EXPECT_EQ(count_board_balls(), 1);
    }
}

TEST(Board, ReservedMiddleCellBlocksARisingBall)
{
    clear_board();
    board_color[2][MIDDLE_ROW] = CELL_RESERVED;
    board_color[2][MIDDLE_ROW + 1] = 3;
    for (int call = 0; call < 30; call++)
        settle_balls();
    EXPECT_EQ(board_color[2][MIDDLE_ROW + 1], 3);
    EXPECT_EQ(board_offset[2][MIDDLE_ROW + 1], 0);
    EXPECT_EQ(board_color[2][MIDDLE_ROW], CELL_RESERVED);

    board_color[2][MIDDLE_ROW] = CELL_EMPTY;
    settle_balls();
    EXPECT_EQ(board_offset[2][MIDDLE_ROW + 1], -2);
}

// Balls from both halves heading for one middle cell: the upper ball
// reserves it and wins; the lower ball stops with its partial offset.
TEST(Board, UpperBallWinsTheMiddleCell)
{
    clear_board();
    board_color[5][MIDDLE_ROW + 1] = 2;
    settle_balls();
    settle_balls();
    EXPECT_EQ(board_offset[5][MIDDLE_ROW + 1], -4);

    board_color[5][MIDDLE_ROW - 1] = 6;
    for (int call = 0; call < 9; call++)
        settle_balls();
    EXPECT_EQ(board_offset[5][MIDDLE_ROW - 1], 18);
    EXPECT_EQ(board_color[5][MIDDLE_ROW], CELL_RESERVED);
    EXPECT_EQ(board_offset[5][MIDDLE_ROW + 1], -4);

    settle_balls();
    EXPECT_EQ(board_color[5][MIDDLE_ROW], 6);
    EXPECT_EQ(board_color[5][MIDDLE_ROW - 1], CELL_EMPTY);
    EXPECT_EQ(board_offset[5][MIDDLE_ROW + 1], -4);
    EXPECT_EQ(board_color[5][MIDDLE_ROW + 1], 2);
}

// A ball on row 6 whose reserved middle cell gets a ball from elsewhere
// stops where it is and goes on when the cell holds no ball again.
TEST(Board, FallingBallWaitsWhileItsCellIsTaken)
{
    clear_board();
    board_color[1][MIDDLE_ROW - 1] = 4;
    for (int call = 0; call < 3; call++)
        settle_balls();
    EXPECT_EQ(board_offset[1][MIDDLE_ROW - 1], 6);

    board_color[1][MIDDLE_ROW] = 0;
    for (int call = 0; call < 20; call++)
        settle_balls();
    EXPECT_EQ(board_offset[1][MIDDLE_ROW - 1], 6);
    EXPECT_EQ(board_color[1][MIDDLE_ROW], 0);

    board_color[1][MIDDLE_ROW] = CELL_EMPTY;
    for (int call = 0; call < 7; call++)
        settle_balls();
    EXPECT_EQ(board_color[1][MIDDLE_ROW], 4);
    EXPECT_EQ(board_color[1][MIDDLE_ROW - 1], CELL_EMPTY);
}

// A ball directly behind a moving ball waits until that ball has left its
// cell completely.
TEST(Board, BallBehindAMovingBallWaits)
{
    clear_board();
    board_color[0][0] = 1;
    board_color[0][1] = 2;
    for (int call = 0; call < 9; call++)
        settle_balls();
    EXPECT_EQ(board_offset[0][1], 18);
    EXPECT_EQ(board_offset[0][0], 0);
    settle_balls();
    EXPECT_EQ(board_color[0][2], 2);
    EXPECT_EQ(board_color[0][1], CELL_EMPTY);
    EXPECT_EQ(board_offset[0][0], 0);
    settle_balls();
    EXPECT_EQ(board_color[0][1], CELL_RESERVED);
    EXPECT_EQ(board_offset[0][0], 2);
}

// A middle cell can keep the offset of a ball that a row rotation carried
// away; the next ball that arrives there, from either half, clears it.
TEST(Board, ArrivalClearsALeftoverMiddleOffset)
{
    for (int from_row : { MIDDLE_ROW - 1, MIDDLE_ROW + 1 }) {
        SCOPED_TRACE(from_row);
        clear_board();
        board_offset[2][MIDDLE_ROW] = 6;
        board_color[2][from_row] = 3;
        for (int call = 0; call < 10; call++)
            settle_balls();
        EXPECT_EQ(board_color[2][MIDDLE_ROW], 3);
        EXPECT_EQ(board_offset[2][MIDDLE_ROW], 0);
        EXPECT_EQ(board_offset[2][from_row], 0);
    }
}
