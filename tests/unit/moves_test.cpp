// The player's moves: the guards of the column rotations, which key wins,
// the clicks, the 20 frames of each move and the board change at its end.
#include <gtest/gtest.h>

#include <string>

#include "common/colors.h"
#include "game/moves.h"
#include "game_fixture.h"

enum { R = CELL_RESERVED, E = CELL_EMPTY };

struct cell_value {
    int col, row, color, offset;
};

class Moves : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup_test_game();
        null_platform_reset();
        release_game_keys();
        clear_board();
        init_game_state(game);
    }
    void TearDown() override { release_game_keys(); }
    game_state game;
};

// The guards of the column rotations, for the cursor's column 3.
TEST_F(Moves, RotationGuards)
{
    struct guard_case {
        const char *name;
        int key_held;
        std::vector<cell_value> cells;
        int want_action;
    } cases[] = {
        { "up: cells 7 and 8 hold balls, top cell free", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, 2, 0 } }, ACTION_UP },
        { "up: cell 8 empty", KEY_UP, { { 3, 7, 1, 0 } }, ACTION_NONE },
        { "up: cell 7 empty", KEY_UP, { { 3, 8, 2, 0 } }, ACTION_NONE },
        { "up: a reserved cell 8 is not empty", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, R, 0 } }, ACTION_UP },
        { "up: a reserved cell 7 is not empty", KEY_UP, { { 3, 7, R, 0 }, { 3, 8, 2, 0 } }, ACTION_UP },
        { "up: a ball on the top cell", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, 2, 0 }, { 3, 0, 5, 0 } }, ACTION_NONE },
        { "up: a marker on the top cell", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, 2, 0 }, { 3, 0, R, 0 } }, ACTION_NONE },
        { "up: top cell empty but with an offset", KEY_UP,
          { { 3, 7, 1, 0 }, { 3, 8, 2, 0 }, { 3, 0, E, 4 }, { 3, 10, 3, -4 } }, ACTION_NONE },
        { "up: a lower ball stopped part-way", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, 2, -6 } }, ACTION_NONE },
        { "up: one ball falling", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, 2, 0 }, { 3, 2, 4, 6 } }, ACTION_NONE },
        { "up: +6 falling and -6 rising cancel", KEY_UP,
          { { 3, 7, 1, 0 }, { 3, 8, 2, 0 }, { 3, 2, 4, 6 }, { 3, 11, 5, -6 } }, ACTION_UP },
        { "up: a ball rising from the bottom cell", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, 2, 0 }, { 3, 14, 5, -4 } }, ACTION_NONE },
        { "up: a moving ball in another column", KEY_UP, { { 3, 7, 1, 0 }, { 3, 8, 2, 0 }, { 4, 2, 4, 6 } }, ACTION_UP },
        { "down: cells 6 and 7 hold balls, bottom cell free", KEY_DOWN, { { 3, 6, 1, 0 }, { 3, 7, 2, 0 } }, ACTION_DOWN },
        { "down: cell 6 empty", KEY_DOWN, { { 3, 7, 2, 0 } }, ACTION_NONE },
        { "down: cell 7 empty", KEY_DOWN, { { 3, 6, 1, 0 } }, ACTION_NONE },
        { "down: a reserved cell 6 is not empty", KEY_DOWN, { { 3, 6, R, 0 }, { 3, 7, 2, 0 } }, ACTION_DOWN },
        { "down: a reserved cell 7 is not empty", KEY_DOWN, { { 3, 6, 1, 0 }, { 3, 7, R, 0 } }, ACTION_DOWN },
        { "down: a ball on the bottom cell", KEY_DOWN, { { 3, 6, 1, 0 }, { 3, 7, 2, 0 }, { 3, 14, 5, 0 } }, ACTION_NONE },
        { "down: a marker on the bottom cell", KEY_DOWN, { { 3, 6, 1, 0 }, { 3, 7, 2, 0 }, { 3, 14, R, 0 } }, ACTION_NONE },
        { "down: bottom cell empty but with an offset", KEY_DOWN,
          { { 3, 6, 1, 0 }, { 3, 7, 2, 0 }, { 3, 14, E, -2 }, { 3, 3, 3, 2 } }, ACTION_NONE },
        { "down: one ball rising", KEY_DOWN, { { 3, 6, 1, 0 }, { 3, 7, 2, 0 }, { 3, 12, 4, -8 } }, ACTION_NONE },
        { "down: a middle-row offset counts in the sum", KEY_DOWN, { { 3, 6, 1, 0 }, { 3, 7, 2, 6 } }, ACTION_NONE },
        { "down: a ball falling from the top cell", KEY_DOWN, { { 3, 6, 1, 0 }, { 3, 7, 2, 0 }, { 3, 0, 5, 4 } }, ACTION_NONE },
        { "down: +6 falling and -6 rising cancel", KEY_DOWN,
          { { 3, 6, 1, 0 }, { 3, 7, 2, 0 }, { 3, 2, 4, 6 }, { 3, 11, 5, -6 } }, ACTION_DOWN },
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        clear_board();
        init_game_state(game);
        null_platform_reset();
        for (auto &v : tc.cells) {
            board_color[v.col][v.row] = v.color;
            board_offset[v.col][v.row] = v.offset;
        }
        key[tc.key_held] = 1;
        read_game_keys(game);
        key[tc.key_held] = 0;
        EXPECT_EQ(game.action, tc.want_action);
        if (tc.want_action == ACTION_NONE) {
            EXPECT_TRUE(null_played.empty());
        }
        else {
            ASSERT_EQ(null_played.size(), 1u);
            EXPECT_EQ(null_played[0].object, DAT_MOVE_SOUND);
            EXPECT_EQ(null_played[0].volume, 255);
            EXPECT_EQ(null_played[0].frequency, 1000);
        }
    }
}

// Which move starts when several keys are held, its click, and F12.
TEST_F(Moves, KeysAndClicks)
{
    struct key_case {
        const char *name;
        std::vector<int> keys;
        int cursor_col, action_running, level;
        bool column_can_rotate;
        int want_action, want_volume, want_frequency, want_level;
    } cases[] = {
        { "right", { KEY_RIGHT }, 3, ACTION_NONE, 1, true, ACTION_RIGHT, 200, 1250, 1 },
        { "left", { KEY_LEFT }, 3, ACTION_NONE, 1, true, ACTION_LEFT, 200, 1250, 1 },
        { "right at column 6", { KEY_RIGHT }, 6, ACTION_NONE, 1, true, ACTION_NONE, 0, 0, 1 },
        { "left at column 0", { KEY_LEFT }, 0, ACTION_NONE, 1, true, ACTION_NONE, 0, 0, 1 },
        { "right beats left", { KEY_RIGHT, KEY_LEFT }, 3, ACTION_NONE, 1, true, ACTION_RIGHT, 200, 1250, 1 },
        { "left where right is refused", { KEY_RIGHT, KEY_LEFT }, 6, ACTION_NONE, 1, true, ACTION_LEFT, 200, 1250, 1 },
        { "right beats up", { KEY_UP, KEY_RIGHT }, 3, ACTION_NONE, 1, true, ACTION_RIGHT, 200, 1250, 1 },
        { "up", { KEY_UP }, 3, ACTION_NONE, 1, true, ACTION_UP, 255, 1000, 1 },
        { "down", { KEY_DOWN }, 3, ACTION_NONE, 1, true, ACTION_DOWN, 255, 1000, 1 },
        { "up beats down", { KEY_UP, KEY_DOWN }, 3, ACTION_NONE, 1, true, ACTION_UP, 255, 1000, 1 },
        { "up beats space", { KEY_UP, KEY_SPACE }, 3, ACTION_NONE, 1, true, ACTION_UP, 255, 1000, 1 },
        { "space where up is refused", { KEY_UP, KEY_SPACE }, 3, ACTION_NONE, 1, false, ACTION_ROW, 255, 500, 1 },
        { "down beats space", { KEY_DOWN, KEY_SPACE }, 3, ACTION_NONE, 1, true, ACTION_DOWN, 255, 1000, 1 },
        { "space alone, with no condition", { KEY_SPACE }, 3, ACTION_NONE, 1, false, ACTION_ROW, 255, 500, 1 },
        { "no new move while one runs", { KEY_SPACE, KEY_RIGHT, KEY_UP }, 3, ACTION_LEFT, 1, true, ACTION_LEFT, 0, 0, 1 },
        { "F12 sets level 19", { KEY_F12 }, 3, ACTION_NONE, 4, true, ACTION_NONE, 0, 0, 19 },
        { "F12 lowers a higher level", { KEY_F12 }, 3, ACTION_NONE, 27, true, ACTION_NONE, 0, 0, 19 },
        { "F12 during a move", { KEY_F12 }, 3, ACTION_ROW, 2, true, ACTION_ROW, 0, 0, 19 },
        { "F12 with a move starting", { KEY_F12, KEY_SPACE }, 3, ACTION_NONE, 2, true, ACTION_ROW, 255, 500, 19 },
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        clear_board();
        init_game_state(game);
        null_platform_reset();
        if (tc.column_can_rotate)
            for (int r = 6; r <= 8; r++)
                board_color[tc.cursor_col][r] = 1;
        game.cursor_col = tc.cursor_col;
        game.action = tc.action_running;
        game.level = tc.level;
        for (int k : tc.keys)
            key[k] = 1;
        read_game_keys(game);
        release_game_keys();
        EXPECT_EQ(game.action, tc.want_action);
        EXPECT_EQ(game.level, tc.want_level);
        EXPECT_EQ(game.cursor_col, tc.cursor_col);
        if (tc.want_volume == 0) {
            EXPECT_TRUE(null_played.empty());
        }
        else {
            ASSERT_EQ(null_played.size(), 1u);
            EXPECT_FALSE(null_played[0].is_midi);
            EXPECT_EQ(null_played[0].object, DAT_MOVE_SOUND);
            EXPECT_EQ(null_played[0].volume, tc.want_volume);
            EXPECT_EQ(null_played[0].pan, 127);
            EXPECT_EQ(null_played[0].frequency, tc.want_frequency);
        }
    }
}

// Every move over the real frames, with its key held throughout: the shift
// after frame k is k (the frame drawn next shows it), the move ends in
// frame 20 with its board change, and the same move starts again in
// frame 21.
TEST(MoveFrames, TwentyFramesEach)
{
    struct move_case {
        const char *name;
        int key_held, action;
        bool starts_again;
    } cases[] = {
        { "right", KEY_RIGHT, ACTION_RIGHT, true },
        { "left", KEY_LEFT, ACTION_LEFT, true },
        { "up", KEY_UP, ACTION_UP, false },
        { "down", KEY_DOWN, ACTION_DOWN, false },
        { "row", KEY_SPACE, ACTION_ROW, true },
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        game_run run;
        start_game_run(run);
        clear_board();
        for (int r = 6; r <= 8; r++)
            board_color[3][r] = r - 5;   // 1, 2, 3 in column 3
        board_color[0][MIDDLE_ROW] = 4;
        key[tc.key_held] = 1;
        for (int frame = 1; frame <= 19; frame++) {
            run_frames(run, 1);
            int shift = tc.action == ACTION_RIGHT || tc.action == ACTION_LEFT ? run.game.cursor_shift
                      : tc.action == ACTION_ROW ? run.game.row_shift
                                                : run.game.column_shift[3];
            int sign = tc.action == ACTION_LEFT || tc.action == ACTION_UP ? -1 : 1;
            ASSERT_EQ(run.game.action, tc.action) << "frame " << frame;
            ASSERT_EQ(shift, sign * frame) << "frame " << frame;
            ASSERT_EQ(board_color[3][7], 2) << "frame " << frame;
            ASSERT_EQ(run.game.cursor_col, 3) << "frame " << frame;
            // What frame k + 1 will draw, drawn now: the ring or the balls
            // displaced by k.
            if (tc.action == ACTION_RIGHT || tc.action == ACTION_LEFT) {
                ASSERT_EQ(getpixel(back_buffer, 319 + sign * (frame - 1) + 9, 240), COLOR_OUTLINE);
            }
        }
        run_frames(run, 1);
        EXPECT_EQ(run.game.cursor_shift, 0);
        EXPECT_EQ(run.game.row_shift, 0);
        EXPECT_EQ(run.game.column_shift[3], 0);
        int want_col = tc.action == ACTION_RIGHT ? 4 : tc.action == ACTION_LEFT ? 2 : 3;
        EXPECT_EQ(run.game.cursor_col, want_col);
        int want_middle_3 = tc.action == ACTION_UP ? 3 : tc.action == ACTION_DOWN ? 1 : tc.action == ACTION_ROW ? E : 2;
        EXPECT_EQ(board_color[3][7], want_middle_3);
        if (tc.action == ACTION_ROW) {
            EXPECT_EQ(board_color[1][7], 4);
            EXPECT_EQ(board_color[4][7], 2);
        }
        EXPECT_EQ(run.game.action, ACTION_NONE);

        run_frames(run, 1);
        key[tc.key_held] = 0;
        EXPECT_EQ(run.game.action, tc.starts_again ? tc.action : ACTION_NONE);
        std::vector<int> want_clicks = { 1 };
        if (tc.starts_again)
            want_clicks.push_back(21);
        EXPECT_EQ(sample_frames(run, DAT_MOVE_SOUND), want_clicks);
    }
}

// The board change at the end of each move, on a column and a middle row
// full of distinct values: colours and offsets travel with column
// rotations, only colours (and markers) with the row rotation. A marker
// that a column rotation leaves on the top row or in the lower half (rows
// 0, 9, 11 and 14 here) is empty afterwards; one in rows 1 to 7 stays.
TEST_F(Moves, BoardChangeAtTheEnd)
{
    // column 2 before the move, rows 0..14
    const int colors[BOARD_ROWS] = { R, E, 0, 1, 2, 3, 4, 5, 6, 7, R, E, 0, 1, 2 };
    const int offsets[BOARD_ROWS] = { -14, -12, -10, -8, -6, -4, -2, 12, 2, 4, 6, 8, 10, 12, 14 };
    const int middle[BOARD_COLS] = { 5, R, 5, E, 7, 1, 3 };    // column 2 from colors[7]

    struct rotation_case {
        int action;
        int colors[BOARD_ROWS], offsets[BOARD_ROWS];    // column 2 after it
        int middle[BOARD_COLS];                         // the middle row after it
    } cases[] = {
        { ACTION_UP,
          { E, 0, 1, 2, 3, 4, 5, 6, 7, E, E, 0, 1, 2, E },
          { -12, -10, -8, -6, -4, -2, 12, 2, 4, 6, 8, 10, 12, 14, -14 },
          { 5, R, 6, E, 7, 1, 3 } },
        { ACTION_DOWN,
          { 2, R, E, 0, 1, 2, 3, 4, 5, 6, 7, E, E, 0, 1 },
          { 14, -14, -12, -10, -8, -6, -4, -2, 12, 2, 4, 6, 8, 10, 12 },
          { 5, R, 4, E, 7, 1, 3 } },
        { ACTION_ROW,
          { R, E, 0, 1, 2, 3, 4, R, 6, 7, R, E, 0, 1, 2 },
          { -14, -12, -10, -8, -6, -4, -2, 12, 2, 4, 6, 8, 10, 12, 14 },
          { 3, 5, R, 5, E, 7, 1 } },
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.action);
        clear_board();
        init_game_state(game);
        game.cursor_col = 2;
        for (int r = 0; r < BOARD_ROWS; r++) {
            board_color[2][r] = colors[r];
            board_offset[2][r] = offsets[r];
        }
        for (int c = 0; c < BOARD_COLS; c++) {
            if (c != 2) {
                board_color[c][MIDDLE_ROW] = middle[c];
                board_offset[c][MIDDLE_ROW] = 10 + c;
            }
        }
        game.action = tc.action;
        for (int i = 0; i < 19; i++)
            advance_move(game);
        EXPECT_EQ(board_color[2][0], colors[0]);
        EXPECT_EQ(board_color[0][MIDDLE_ROW], middle[0]);
        advance_move(game);
        EXPECT_EQ(game.action, ACTION_NONE);

        for (int r = 0; r < BOARD_ROWS; r++) {
            EXPECT_EQ(board_color[2][r], tc.colors[r]) << "row " << r;
            EXPECT_EQ(board_offset[2][r], tc.offsets[r]) << "row " << r;
        }
        for (int c = 0; c < BOARD_COLS; c++) {
            EXPECT_EQ(board_color[c][MIDDLE_ROW], tc.middle[c]) << "column " << c;
            if (c != 2) {   // the row moves colours only; offsets stay with their cells
                EXPECT_EQ(board_offset[c][MIDDLE_ROW], 10 + c) << "column " << c;
            }
        }
    }
}

// A ball dropped on the top cell of the cursor's column while it rotates
// up, in the rotation's last nine frames, has not left that cell: at the
// end it goes to the bottom row with its offset and rises from there. If
// it had begun to fall, the cell it had claimed arrives on the top cell,
// where no ball can be falling into it: it is an empty cell from then on,
// so the supply can use it, and the column rotates up again once the
// risen ball rests (a marker left there would refuse both for good).
TEST(MoveFrames, ClaimedCellCarriedToTheTopRowIsEmpty)
{
    for (int drop_frame : { 12, 16, 20 }) {
        SCOPED_TRACE(drop_frame);
        game_run run;
        start_game_run(run);         // column 3: 4 / 1 / 6 in rows 6, 7, 8
        key[KEY_UP] = 1;
        run_frames(run, 1);
        key[KEY_UP] = 0;
        run_frames(run, drop_frame - 2);
        board_color[3][0] = 5;       // as the supply drops a ball
        run_frames(run, 20 - drop_frame + 1);
        ASSERT_EQ(run.frame, 20);
        int offset = 2 * (21 - drop_frame);
        EXPECT_EQ(board_color[3][BOARD_ROWS - 1], 5);
        EXPECT_EQ(board_offset[3][BOARD_ROWS - 1], offset);
        EXPECT_EQ(board_color[3][0], CELL_EMPTY);
        for (int r = 0; r < BOARD_ROWS; r++) {
            EXPECT_NE(board_color[3][r], CELL_RESERVED) << r;
        }
        EXPECT_EQ(board_color[3][MIDDLE_ROW], 6);

        run_frames(run, 1);
        EXPECT_EQ(board_offset[3][BOARD_ROWS - 1], offset - 2);

        // The risen ball rests on row 8 well before the first supplied
        // ball; then up is accepted.
        run_frames(run, 110);
        ASSERT_LT(run.frame, 190);
        EXPECT_EQ(board_color[3][8], 5);
        EXPECT_EQ(board_color[3][0], CELL_EMPTY);
        key[KEY_UP] = 1;
        run_frames(run, 1);
        key[KEY_UP] = 0;
        EXPECT_EQ(run.game.action, ACTION_UP);
    }
}

// The mirror case: a ball on the bottom cell when a down rotation ends goes
// to the top row with its offset and falls from there, leaving nothing
// behind; the supply can use the bottom cell again.
TEST(MoveFrames, BallOnTheBottomCellAfterADownRotation)
{
    for (int drop_frame : { 12, 20 }) {
        SCOPED_TRACE(drop_frame);
        game_run run;
        start_game_run(run);
        key[KEY_DOWN] = 1;
        run_frames(run, 1);
        key[KEY_DOWN] = 0;
        run_frames(run, drop_frame - 2);
        board_color[3][BOARD_ROWS - 1] = 5;
        run_frames(run, 20 - drop_frame + 1);
        int offset = -2 * (21 - drop_frame);
        EXPECT_EQ(board_color[3][0], 5);
        EXPECT_EQ(board_offset[3][0], offset);
        for (int r = 0; r < BOARD_ROWS; r++) {
            EXPECT_NE(board_color[3][r], CELL_RESERVED) << r;
        }
        EXPECT_EQ(board_color[3][BOARD_ROWS - 1], CELL_EMPTY);
        EXPECT_EQ(board_color[3][MIDDLE_ROW], 4);

        run_frames(run, 1);
        EXPECT_EQ(board_offset[3][0], offset + 2);
        EXPECT_EQ(board_color[3][1], CELL_RESERVED);

        // The fixed timeline's first ball still lands on this bottom cell.
        run_frames(run, 190 - run.frame);
        EXPECT_EQ(board_color[3][BOARD_ROWS - 1], 4);
    }
}
