// Whole frames of the real frame function: the fixed-seed timeline, the
// road of one move, the end of a game and the ball supply with no free end
// cell.
#include <gtest/gtest.h>

#include "common/colors.h"
#include "game_fixture.h"

// A ball that the supply dropped: frame, cell and colour.
struct supplied_ball {
    int frame, col, row, color;
    bool operator==(const supplied_ball &o) const
    {
        return frame == o.frame && col == o.col && row == o.row && color == o.color;
    }
};

static std::ostream &operator<<(std::ostream &os, const supplied_ball &b)
{
    return os << "{frame " << b.frame << ", col " << b.col << ", row " << b.row << ", color " << b.color << "}";
}

// Runs n frames and lists the balls that appeared on empty end cells.
static std::vector<supplied_ball> run_and_watch_supply(game_run &run, int n)
{
    std::vector<supplied_ball> found;
    for (int i = 0; i < n; i++) {
        int before[BOARD_COLS][2];
        for (int c = 0; c < BOARD_COLS; c++) {
            before[c][0] = board_color[c][0];
            before[c][1] = board_color[c][BOARD_ROWS - 1];
        }
        run_frames(run, 1);
        for (int c = 0; c < BOARD_COLS; c++) {
            if (before[c][0] == CELL_EMPTY && board_color[c][0] >= 0)
                found.push_back({ run.frame, c, 0, board_color[c][0] });
            if (before[c][1] == CELL_EMPTY && board_color[c][BOARD_ROWS - 1] >= 0)
                found.push_back({ run.frame, c, BOARD_ROWS - 1, board_color[c][BOARD_ROWS - 1] });
        }
    }
    return found;
}

// The first frame shows the starting board, with no match, and replaces
// the start text inside the board area; the rest of the screen stays.
TEST(Frames, FirstFrameShowsTheStartingBoard)
{
    game_run run;
    start_game_run(run);
    BITMAP *before = create_bitmap_ex(8, 640, 480);
    blit(screen, before, 0, 0, 0, 0, 640, 480);

    run_frames(run, 1);
    EXPECT_EQ(run.game.score, 0);
    EXPECT_EQ(count_board_balls(), 21);
    // the starting board of the fixed seed, rows 6 to 8 at y 210, 230 and
    // 250, columns at x 250 + 20 c
    const int start[3][7] = {
        { 1, 3, 6, 4, 1, 4, 6 },
        { 6, 2, 0, 1, 1, 1, 3 },
        { 1, 3, 3, 6, 3, 4, 7 },
    };
    std::vector<ball_seen> want;
    for (int row = 0; row < 3; row++)
        for (int c = 0; c < 7; c++)
            want.push_back({ start[row][c], 250 + 20 * c, 210 + 20 * row });
    std::sort(want.begin(), want.end());
    EXPECT_EQ(balls_drawn(screen, BOARD_X, BOARD_Y, BOARD_W, BOARD_H), want);
    EXPECT_TRUE(panel_shows(screen, 0, 0, 1));
    EXPECT_EQ(null_frames_waited, 1);

    int changed_outside = 0, go_outline_inside = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            bool board = x >= 250 && x < 390 && y >= 90 && y < 390;
            bool panel = x >= 60 && x < 180 && y >= 115 && y < 180;
            int p = getpixel(screen, x, y);
            if (!board && !panel)
                changed_outside += p != getpixel(before, x, y);
            if (board)
                go_outline_inside += p == COLOR_OUTLINE_GO;
            if (board || panel) {
                ASSERT_EQ(p, getpixel(back_buffer, x, y)) << x << "," << y;
            }
        }
    EXPECT_EQ(changed_outside, 0);
    EXPECT_EQ(go_outline_inside, 0);
    // The copy of the rightmost middle ball stays on back_buffer only.
    EXPECT_EQ(getpixel(back_buffer, 249, 249), TEST_BALL_CORNER + board_color[6][7]);
    EXPECT_EQ(getpixel(back_buffer, 240, 240), TEST_BALL_FILL + board_color[6][7]);
    EXPECT_EQ(getpixel(screen, 240, 240), TEST_TILE_FILL);
    destroy_bitmap(before);
}

// With no key held: balls in frames 190, 380 and 570, all at the bottom;
// the first rests on row 9 of column 3 from frame 235.
TEST(Frames, FixedSeedTimeline)
{
    game_run run;
    start_game_run(run);
    std::vector<supplied_ball> supplied = run_and_watch_supply(run, 190);
    EXPECT_EQ(board_offset[3][14], -2);     // first step in its own frame
    for (int i = 190; i < 600; i++) {
        std::vector<supplied_ball> more = run_and_watch_supply(run, 1);
        supplied.insert(supplied.end(), more.begin(), more.end());
        if (run.frame == 234) {
            EXPECT_NE(board_color[3][9], 4);
        }
        if (run.frame >= 235) {
            ASSERT_EQ(board_color[3][9], 4) << "frame " << run.frame;
            ASSERT_EQ(board_offset[3][9], 0) << "frame " << run.frame;
        }
    }
    EXPECT_EQ(supplied, (std::vector<supplied_ball> {
        { 190, 3, 14, 4 }, { 380, 6, 14, 4 }, { 570, 6, 14, 7 } }));
    EXPECT_EQ(run.game.score, 0);
    EXPECT_EQ(run.game.spawn_timer, 600 - 570);
}

// The road of one move: Up held in frame 1 rotates column 2 over 20
// frames, the match is found in frame 21 and counted in its panel, four
// beeps follow five frames apart, and balls from both halves move into the
// emptied cells 2 pixels a frame.
TEST(Frames, RoadOfOneMove)
{
    game_run run;
    start_game_run(run);
    // Middle row 6 2 0 1 1 1 3: a 1 under column 2 completes four 1s.
    board_color[2][8] = 1;
    board_color[5][6] = CELL_EMPTY;   // column 5 refills from below
    run.game.cursor_col = 2;

    key[KEY_UP] = 1;
    run_frames(run, 1);
    key[KEY_UP] = 0;
    EXPECT_EQ(run.game.action, ACTION_UP);
    EXPECT_EQ(run.game.column_shift[2], -1);
    ASSERT_EQ(run.sounds.size(), 2u);
    EXPECT_EQ(run.sounds[1].frame, 1);
    EXPECT_EQ(run.sounds[1].sound.object, DAT_MOVE_SOUND);
    EXPECT_EQ(run.sounds[1].sound.volume, 255);
    EXPECT_EQ(run.sounds[1].sound.pan, 127);
    EXPECT_EQ(run.sounds[1].sound.frequency, 1000);

    for (int frame = 2; frame <= 20; frame++) {
        run_frames(run, 1);
        int shift = -(frame - 1);
        std::vector<ball_seen> seen = balls_drawn(screen, 290, BOARD_Y, 20, BOARD_H);
        std::vector<ball_seen> want = { { 6, 290, 210 + shift }, { 0, 290, 230 + shift }, { 1, 290, 250 + shift } };
        ASSERT_EQ(seen, want) << "frame " << frame;
        if (frame < 20) {
            ASSERT_EQ(board_color[2][7], 0) << "frame " << frame;
        }
        ASSERT_EQ(run.game.score, 0);
    }
    EXPECT_EQ(run.game.column_shift[2], 0);
    EXPECT_EQ(run.game.action, ACTION_NONE);
    EXPECT_EQ(board_color[2][5], 6);
    EXPECT_EQ(board_color[2][6], 0);
    EXPECT_EQ(board_color[2][7], 1);
    EXPECT_EQ(board_color[2][8], CELL_EMPTY);
    EXPECT_EQ(run.game.score, 0);

    run_frames(run, 1);   // frame 21: the match
    EXPECT_EQ(run.game.score, 10);
    EXPECT_EQ(run.game.balls_cleared, 4);
    EXPECT_EQ(run.game.fanfare_kind, 4);
    for (int c = 2; c <= 5; c++) {
        EXPECT_EQ(board_color[c][7], CELL_EMPTY) << c;
    }
    EXPECT_TRUE(panel_shows(screen, 10, 4, 1));
    for (int c = 2; c <= 5; c++) {
        EXPECT_EQ(getpixel(screen, 260 + 20 * c, 240), TEST_TILE_FILL) << c;
    }

    // Settling into the emptied cells: column 3 from above, column 5 from
    // below, 2 pixels a frame; they arrive in the 10th frame.
    for (int frame = 22; frame <= 31; frame++) {
        run_frames(run, 1);
        int step = 2 * (frame - 21);
        std::vector<ball_seen> upper = balls_drawn(screen, 310, BOARD_Y, 20, BOARD_H);
        std::vector<ball_seen> lower = balls_drawn(screen, 350, BOARD_Y, 20, BOARD_H);
        ASSERT_EQ(upper, (std::vector<ball_seen> { { 4, 310, 210 + step }, { 6, 310, 250 } })) << "frame " << frame;
        ASSERT_EQ(lower, (std::vector<ball_seen> { { 4, 350, 250 - step } })) << "frame " << frame;
    }
    EXPECT_EQ(board_color[2][7], 0);
    EXPECT_EQ(board_color[3][7], 4);
    EXPECT_EQ(board_color[4][7], 1);
    EXPECT_EQ(board_color[5][7], 4);
    EXPECT_EQ(board_color[5][8], CELL_EMPTY);

    run_frames(run, 30);
    EXPECT_EQ(sample_frames(run, DAT_MATCH_SOUND), (std::vector<int> { 22, 27, 32, 37 }));
    for (const frame_sound &s : run.sounds)
        if (s.sound.object == DAT_MATCH_SOUND) {
            EXPECT_EQ(s.sound.volume, 200);
            EXPECT_EQ(s.sound.pan, 127);
            EXPECT_EQ(s.sound.frequency, 1000);
        }
    EXPECT_EQ(run.game.score, 10);
}

// Esc in the middle of a move ends the game after that frame's move step;
// the slide-out shows the half-finished move and leaves the screen clear.
TEST(Frames, EscDuringAMove)
{
    game_run run;
    start_game_run(run);
    key[KEY_UP] = 1;
    run_frames(run, 1);
    key[KEY_UP] = 0;
    run_frames(run, 8);
    key[KEY_ESC] = 1;
    run_frames(run, 1);
    key[KEY_ESC] = 0;
    EXPECT_EQ(run.game.running, 0);
    EXPECT_EQ(run.game.action, ACTION_UP);
    EXPECT_EQ(run.game.column_shift[3], -10);

    std::vector<ball_seen> column = balls_drawn(back_buffer, 310, 0, 20, 480);
    EXPECT_EQ(column, (std::vector<ball_seen> { { 4, 310, 201 }, { 1, 310, 221 }, { 6, 310, 241 } }));

    slide_out();
    EXPECT_EQ(null_frames_waited, 10 + 241);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            ASSERT_EQ(getpixel(screen, x, y), 0);
            ASSERT_EQ(getpixel(background, x, y), 0);
        }
    EXPECT_EQ(balls_drawn(back_buffer, 310, 0, 20, 480), column);
}

// F12 sets level 19 during a move without disturbing it; the panel shows
// it from the next frame.
TEST(Frames, F12DuringAMove)
{
    struct { int level_before; } cases[] = { { 1 }, { 25 } };
    for (auto tc : cases) {
        SCOPED_TRACE(tc.level_before);
        game_run run;
        start_game_run(run);
        run.game.level = tc.level_before;
        key[KEY_SPACE] = 1;
        run_frames(run, 1);
        key[KEY_SPACE] = 0;
        run_frames(run, 3);
        key[KEY_F12] = 1;
        run_frames(run, 1);
        key[KEY_F12] = 0;
        EXPECT_EQ(run.game.level, 19);
        EXPECT_EQ(run.game.action, ACTION_ROW);
        EXPECT_EQ(run.game.row_shift, 5);
        EXPECT_TRUE(panel_shows(screen, 0, 0, tc.level_before));
        run_frames(run, 1);
        EXPECT_TRUE(panel_shows(screen, 0, 0, 19));
        run_frames(run, 14);
        EXPECT_EQ(run.game.action, ACTION_NONE);
        // 6 2 0 1 1 1 3 rotated right.
        const int want[7] = { 3, 6, 2, 0, 1, 1, 1 };
        for (int c = 0; c < BOARD_COLS; c++) {
            EXPECT_EQ(board_color[c][7], want[c]) << c;
        }
        EXPECT_EQ(sample_frames(run, DAT_MOVE_SOUND), (std::vector<int> { 1 }));
    }
}

// A whole game through play_game: Esc held from the start ends it after
// one frame and one slide-out.
TEST(Frames, PlayGameEndsWithEsc)
{
    setup_test_game();
    random_restart();
    null_platform_reset();
    release_game_keys();
    key[KEY_ESC] = 1;
    play_game();
    key[KEY_ESC] = 0;
    EXPECT_EQ(null_frames_waited, 1 + 241);
    EXPECT_EQ(null_rest_ms, 3000);
    ASSERT_EQ(null_played.size(), 1u);
    EXPECT_EQ(null_played[0].object, DAT_GAME_MUSIC);
    EXPECT_EQ(getpixel(screen, 320, 240), 0);
    EXPECT_EQ(getpixel(screen, 0, 0), 0);
}

// Fills rows first..last with balls whose colours never match in the
// middle row.
static void fill_rows(int first, int last)
{
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = first; r <= last; r++)
            board_color[c][r] = (c + r) % 8;
}

// A board full in rows 0 to 13 ends the game at the end of that frame;
// the frame itself still reads the keys and advances the move, and the
// one slide-out is play_game's.
TEST(Frames, FullBoardEndsTheGame)
{
    struct { const char *name; int col, row, value; bool ends; } cases[] = {
        { "rows 0 to 13 full", 0, 14, CELL_EMPTY, true },
        { "row 14 full too", 0, 14, 1, true },
        { "one cell empty", 4, 2, CELL_EMPTY, false },
        { "a reserved cell is no ball", 6, 13, CELL_RESERVED, false },
        { "a reserved middle cell is no ball", 3, 7, CELL_RESERVED, false },
    };
    for (auto tc : cases) {
        SCOPED_TRACE(tc.name);
        game_run run;
        start_game_run(run);
        clear_board();
        fill_rows(0, 13);
        board_color[tc.col][tc.row] = tc.value;
        key[KEY_RIGHT] = 1;
        run_frames(run, 1);
        key[KEY_RIGHT] = 0;
        EXPECT_EQ(run.game.running, tc.ends ? 0 : 1);
        EXPECT_EQ(null_frames_waited, 1);
        EXPECT_EQ(run.game.action, ACTION_RIGHT);
        EXPECT_EQ(run.game.cursor_shift, 1);
        EXPECT_EQ(run.game.score, 0);
    }
}

// With none of the fourteen end cells empty the supply skips its ball:
// no draw from the generator, the interval starts again, the frame goes on.
TEST(Frames, NoFreeEndCellSkipsTheBall)
{
    random_restart();
    std::vector<int> sequence;
    for (int i = 0; i < 400; i++)
        sequence.push_back(random_next());

    game_run run;
    start_game_run(run);
    clear_board();
    fill_rows(7, 14);                       // stuck: nothing can rise
    for (int c = 0; c < BOARD_COLS; c++)
        board_color[c][0] = CELL_RESERVED;  // markers never move
    int balls = count_board_balls();

    run_frames(run, 189);
    EXPECT_EQ(run.game.spawn_timer, 189);
    run_frames(run, 1);
    EXPECT_EQ(run.game.running, 1);
    EXPECT_EQ(run.game.spawn_timer, 0);
    EXPECT_EQ(count_board_balls(), balls);
    EXPECT_EQ(null_frames_waited, 190);

    // One end cell freed: the next interval's ball lands there, after as
    // many failed picks (two draws each) as it takes, plus three draws.
    board_color[5][0] = CELL_EMPTY;
    run_frames(run, 189);
    EXPECT_EQ(board_color[5][0], CELL_EMPTY);
    run_frames(run, 1);
    size_t i = 22;
    while (!(sequence[i] % 7 == 5 && sequence[i + 1] % 2 == 0))
        i += 2;
    ASSERT_GT(i, 22u) << "the first pick should fail for this check to mean something";
    EXPECT_EQ(board_color[5][0], sequence[i + 2] % 8);
    EXPECT_EQ(count_board_balls(), balls + 1);
    EXPECT_EQ(random_next(), sequence[i + 3]);
}

// A supplied ball on a cell that the rest of the board blocks: a failed
// pick costs two draws, so the fixed timeline's first ball moves on.
TEST(Frames, FailedPickCostsTwoDraws)
{
    random_restart();
    std::vector<int> sequence;
    for (int i = 0; i < 40; i++)
        sequence.push_back(random_next());
    ASSERT_EQ(sequence[22] % 7, 3);
    ASSERT_EQ(sequence[23] % 2, 1);

    game_run run;
    start_game_run(run);
    board_color[3][14] = CELL_RESERVED;     // the first pick's cell
    run_frames(run, 190);
    int c = sequence[24] % 7, r = sequence[25] % 2 ? 14 : 0;
    ASSERT_FALSE(c == 3 && r == 14);
    EXPECT_EQ(board_color[c][r], sequence[26] % 8);
    EXPECT_EQ(random_next(), sequence[27]);
}
