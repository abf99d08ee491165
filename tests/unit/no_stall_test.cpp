// Boards that used to stall a game for good (no move changing anything, no
// new ball, the board never full) now go on: a marker that a column
// rotation carries to the top row or into the lower half turns empty, so
// the supply and the rising balls use its cell again.
#include <gtest/gtest.h>

#include "game_fixture.h"

enum { R = CELL_RESERVED, E = CELL_EMPTY };

// Every cell of every column but skip holds a ball; the colours never line
// up four in the middle row, whatever moves into it from a neighbour.
static void fill_all_but(int skip)
{
    clear_board();
    for (int c = 0; c < BOARD_COLS; c++)
        if (c != skip)
            for (int r = 0; r < BOARD_ROWS; r++)
                board_color[c][r] = (c + 2 * r) % BALL_COLORS;
}

// Runs frames until the game ends or the frames run out; returns the frames
// in which a new ball arrived.
static std::vector<int> run_until_end(game_run &run, int frames)
{
    std::vector<int> supplied;
    for (int i = 0; i < frames && run.game.running; i++) {
        int before = count_board_balls() + run.game.balls_cleared;
        run_frames(run, 1);
        if (count_board_balls() + run.game.balls_cleared > before)
            supplied.push_back(run.frame);
    }
    return supplied;
}

// The stall seen in play: every cell holds a ball except column 1, whose
// upper half is empty. Its column rotates up while the supply drops a ball
// on its top cell (the only free end cell), in the rotation's last frames;
// that ball has begun to fall when the rotation ends and goes to the
// bottom row, where it rests on the ball above it, part-way, for good (its
// column never rotates again). The cell it had claimed comes to the top
// row. Kept as a marker, nothing would ever change: no end cell for the
// supply, rows 1 to 5 of column 1 empty for ever. As an empty cell it
// takes the next ball, and six balls later the board is full.
TEST(NoStall, ClaimedCellOnTheTopRowTakesTheNextBalls)
{
    game_run run;
    start_game_run(run);
    fill_all_but(1);
    for (int r = MIDDLE_ROW; r < BOARD_ROWS; r++)
        board_color[1][r] = (1 + 2 * r) % BALL_COLORS;
    run.game.cursor_col = 1;
    run.game.spawn_timer = 175;         // the supply comes in frame 15
    key[KEY_UP] = 1;
    run_frames(run, 1);
    key[KEY_UP] = 0;
    ASSERT_EQ(run.game.action, ACTION_UP);
    run_frames(run, 14);
    ASSERT_GE(board_color[1][0], 0) << "the supply's ball on the top cell";
    EXPECT_EQ(board_color[1][1], CELL_RESERVED);
    run_frames(run, 5);

    ASSERT_EQ(run.frame, 20);
    EXPECT_EQ(board_color[1][0], CELL_EMPTY);   // a marker before the mend
    EXPECT_EQ(board_offset[1][BOARD_ROWS - 1], 12);
    for (int r = 1; r <= 5; r++)
        EXPECT_EQ(board_color[1][r], CELL_EMPTY) << r;

    std::vector<int> supplied = run_until_end(run, 7000);
    EXPECT_EQ(supplied, (std::vector<int> { 205, 395, 585, 775, 965, 1155 }));
    EXPECT_EQ(run.game.running, 0) << "the full board ends the game";
    for (int r = 0; r < BOARD_ROWS - 1; r++)
        EXPECT_GE(board_color[1][r], 0) << r;
}

// The other end: markers that middle-row rotations left in rows 6 and 7 of
// a column with nothing falling above them. A down rotation carries the
// lower one into row 8, where no ball can ever fall into it and the balls
// below only rise into empty cells: kept as a marker it would hold the
// lower half still, keep the bottom cell taken and the board never full.
// As an empty cell it lets the balls below rise, the bottom cell frees and
// takes new balls, and the board fills up.
TEST(NoStall, MarkerCarriedIntoTheLowerHalfLetsTheBallsRise)
{
    game_run run;
    start_game_run(run);
    fill_all_but(2);
    board_color[2][6] = R;
    board_color[2][7] = R;
    for (int r = MIDDLE_ROW + 1; r < BOARD_ROWS - 1; r++)
        board_color[2][r] = (2 + 2 * r) % BALL_COLORS;
    run.game.cursor_col = 2;
    key[KEY_DOWN] = 1;
    run_frames(run, 1);
    key[KEY_DOWN] = 0;
    ASSERT_EQ(run.game.action, ACTION_DOWN);
    run_frames(run, 19);

    EXPECT_EQ(board_color[2][MIDDLE_ROW], R);   // still claimable from above
    EXPECT_EQ(board_color[2][MIDDLE_ROW + 1], E);  // a marker before the mend
    EXPECT_GE(board_color[2][BOARD_ROWS - 1], 0);

    std::vector<int> supplied = run_until_end(run, 7000);
    ASSERT_FALSE(supplied.empty());
    EXPECT_EQ(supplied.front(), 190);
    EXPECT_EQ(run.game.running, 0) << "the full board ends the game";
    for (size_t i = 1; i < supplied.size(); i++)
        EXPECT_LT(supplied[i] - supplied[i - 1], 6000);
}
