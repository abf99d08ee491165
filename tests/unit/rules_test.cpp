// Middle-row runs and their scores, the fanfare, levels and the interval
// between new balls, all through the real frame function.
#include <gtest/gtest.h>

#include "game_fixture.h"

// A game on an empty board, ready for frame 1.
static void start_on_empty_board(game_run &run)
{
    start_game_run(run);
    clear_board();
}

static void set_middle_row(const int colors[BOARD_COLS])
{
    for (int c = 0; c < BOARD_COLS; c++)
        board_color[c][MIDDLE_ROW] = colors[c];
}

enum { R = CELL_RESERVED, E = CELL_EMPTY };

// What each middle row scores in one frame, what stays, and the beeps of
// its fanfare (one per ball, five frames apart, from the next frame on).
TEST(Rules, MiddleRowRuns)
{
    struct row_case {
        int row[7];
        int score, balls, kind;
        int left[7];
    } cases[] = {
        { { 2, 2, 2, 2, 2, 5, 2 }, 15, 5, 3, { E, E, E, E, E, 5, 2 } },
        { { 3, 3, 3, 3, 3, 3, 3 }, 100, 7, 1, { E, E, E, E, E, E, E } },
        { { 0, 0, 0, 0, 0, 0, 0 }, 100, 7, 1, { E, E, E, E, E, E, E } },
        { { 3, 3, 3, 3, 3, 3, 1 }, 25, 6, 2, { E, E, E, E, E, E, 1 } },
        { { 1, 6, 6, 6, 6, 6, 6 }, 25, 6, 2, { 1, E, E, E, E, E, E } },
        { { 6, 6, 6, 6, 6, 1, 1 }, 15, 5, 3, { E, E, E, E, E, 1, 1 } },
        { { 1, 2, 7, 7, 7, 7, 7 }, 15, 5, 3, { 1, 2, E, E, E, E, E } },
        { { 1, 1, 1, 1, 2, 2, 2 }, 10, 4, 4, { E, E, E, E, 2, 2, 2 } },
        { { 4, 4, 4, 2, 2, 2, 2 }, 10, 4, 4, { 4, 4, 4, E, E, E, E } },
        { { 5, 1, 1, 1, 1, 5, 5 }, 10, 4, 4, { 5, E, E, E, E, 5, 5 } },
        { { 5, 5, 5, 1, 5, 5, 5 }, 0, 0, 0, { 5, 5, 5, 1, 5, 5, 5 } },
        { { 1, 1, 1, R, 1, 1, 1 }, 0, 0, 0, { 1, 1, 1, R, 1, 1, 1 } },
        { { R, R, R, R, R, R, R }, 0, 0, 0, { R, R, R, R, R, R, R } },
        { { E, E, E, E, E, E, E }, 0, 0, 0, { E, E, E, E, E, E, E } },
        { { 2, 2, 2, E, 3, 3, 3 }, 0, 0, 0, { 2, 2, 2, E, 3, 3, 3 } },
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(tc.row, tc.row + 7)));
        game_run run;
        start_on_empty_board(run);
        set_middle_row(tc.row);
        for (int c = 0; c < BOARD_COLS; c++)
            board_offset[c][MIDDLE_ROW] = 4;
        run_frames(run, 1);
        EXPECT_EQ(run.game.score, tc.score);
        EXPECT_EQ(run.game.balls_cleared, tc.balls);
        EXPECT_EQ(run.game.fanfare_kind, tc.kind);
        EXPECT_TRUE(panel_shows(screen, tc.score, tc.balls, 1));
        for (int c = 0; c < BOARD_COLS; c++) {
            EXPECT_EQ(board_color[c][MIDDLE_ROW], tc.left[c]) << c;
            EXPECT_EQ(board_offset[c][MIDDLE_ROW], tc.left[c] == tc.row[c] ? 4 : 0) << c;
        }

        run_frames(run, 40);
        std::vector<int> want_beeps;
        for (int i = 0; i < tc.balls; i++)
            want_beeps.push_back(2 + 5 * i);
        EXPECT_EQ(sample_frames(run, DAT_MATCH_SOUND), want_beeps);
        EXPECT_EQ(run.game.fanfare_kind, 0);
        EXPECT_EQ(run.game.score, tc.score);
    }
}

// A new match restarts the fanfare with its own kind.
TEST(Rules, NewMatchRestartsTheFanfare)
{
    game_run run;
    start_on_empty_board(run);
    const int seven[7] = { 3, 3, 3, 3, 3, 3, 3 };
    const int four[7] = { 1, 1, 1, 1, E, E, E };
    set_middle_row(seven);
    run_frames(run, 4);
    set_middle_row(four);
    run_frames(run, 40);
    EXPECT_EQ(run.game.score, 110);
    EXPECT_EQ(sample_frames(run, DAT_MATCH_SOUND), (std::vector<int> { 2, 6, 11, 16, 21 }));
}

// The level rises in the frame after the match that reaches 30 balls, and
// the count starts again from there: 28 -> 35 rises, the next rise is at
// 65, not 60.
TEST(Rules, LevelRises)
{
    struct step {
        int run_length;      // written into the middle row before the frame
        int balls_after;
        int level_after_next_frame;
    } steps[] = {
        { 7, 35, 2 }, { 5, 40, 2 }, { 5, 45, 2 }, { 5, 50, 2 }, { 5, 55, 2 }, { 5, 60, 2 }, { 5, 65, 3 }, { 4, 69, 3 },
    };
    game_run run;
    start_on_empty_board(run);
    run.game.balls_cleared = 28;
    run.game.balls_at_level_up = 0;
    for (auto st : steps) {
        SCOPED_TRACE(st.balls_after);
        int level_before = run.game.level;
        for (int c = 0; c < BOARD_COLS; c++)
            board_color[c][MIDDLE_ROW] = c < st.run_length ? 6 : E;
        run_frames(run, 1);
        EXPECT_EQ(run.game.balls_cleared, st.balls_after);
        EXPECT_EQ(run.game.level, level_before);
        EXPECT_TRUE(panel_shows(screen, run.game.score, st.balls_after, level_before));
        run_frames(run, 1);
        EXPECT_EQ(run.game.level, st.level_after_next_frame);
        EXPECT_TRUE(panel_shows(screen, run.game.score, st.balls_after, st.level_after_next_frame));
    }
    EXPECT_EQ(run.game.balls_at_level_up, 65);
}

// The rise comes before the supply of its frame: the level 2 interval of
// 180 frames already applies in the frame of the rise.
TEST(Rules, LevelRisesBeforeTheSupply)
{
    game_run run;
    start_on_empty_board(run);
    run.game.balls_cleared = 26;
    run.game.spawn_timer = 178;
    const int four[7] = { 2, 2, 2, 2, E, E, E };
    set_middle_row(four);
    run_frames(run, 1);
    EXPECT_EQ(run.game.level, 1);
    EXPECT_EQ(count_board_balls(), 0);
    run_frames(run, 1);
    EXPECT_EQ(run.game.level, 2);
    EXPECT_EQ(run.game.spawn_timer, 0);
    EXPECT_EQ(count_board_balls(), 1);
}

// Frames in which a new ball arrives, from balls on the board and balls
// removed.
static std::vector<int> supply_frames(game_run &run, int frames)
{
    std::vector<int> found;
    for (int i = 0; i < frames; i++) {
        int before = count_board_balls() + run.game.balls_cleared;
        run_frames(run, 1);
        int after = count_board_balls() + run.game.balls_cleared;
        for (int n = before; n < after; n++)
            found.push_back(run.frame);
    }
    return found;
}

// The interval between new balls: 200 - 10 x level frames down to level
// 19's 10 frames, which every level above keeps.
TEST(Rules, SupplyIntervalByLevel)
{
    std::vector<int> every_10;
    for (int f = 10; f <= 100; f += 10)
        every_10.push_back(f);
    struct { int level, frames; std::vector<int> want; } cases[] = {
        { 1, 400, { 190, 380 } },
        { 10, 250, { 100, 200 } },
        { 18, 100, { 20, 40, 60, 80, 100 } },
        { 19, 100, every_10 },
        { 20, 100, every_10 },
        { 21, 100, every_10 },
        { 22, 100, every_10 },
        { 23, 100, every_10 },
        { 24, 100, every_10 },
        { 25, 100, every_10 },
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.level);
        game_run run;
        start_on_empty_board(run);
        run.game.level = tc.level;
        EXPECT_EQ(supply_frames(run, tc.frames), tc.want);
    }
}

// F12 in the frame that counts the timer to 100: the next ball comes when
// the timer has wrapped and reached 10, 911 frames later; then every 10.
TEST(Rules, F12WithTheTimerAt100)
{
    game_run run;
    start_on_empty_board(run);
    run.game.spawn_timer = 99;
    key[KEY_F12] = 1;
    run_frames(run, 1);
    key[KEY_F12] = 0;
    EXPECT_EQ(run.game.spawn_timer, 100);
    EXPECT_EQ(run.game.level, 19);
    EXPECT_EQ(supply_frames(run, 935), (std::vector<int> { 1 + 911, 1 + 921, 1 + 931 }));
}
