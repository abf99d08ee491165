// Drawing of the game screen on real memory bitmaps: balls, cursor, score
// panel, outlined text and the set-up picture.
#include <gtest/gtest.h>

#include <string>

#include "common/colors.h"
#include "common/text.h"
#include "game_fixture.h"

class Drawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup_test_game();
        clear_bitmap(back_buffer);
        clear_board();
        init_game_state(game);
    }
    game_state game;
};

// Pixels of text drawn alone with the library at (x, y), in a bitmap of the
// screen's size.
static BITMAP *render_text_alone(const char *text, int x, int y)
{
    BITMAP *b = create_bitmap_ex(8, 640, 480);
    clear_bitmap(b);
    textout_ex(b, font, text, x, y, 1, -1);
    return b;
}

struct placed_ball {
    int col, row, color, offset;
};

// Boards with their moves in progress, and where each ball must appear.
TEST_F(Drawing, BallsFollowOffsetsAndShifts)
{
    struct draw_case {
        const char *name;
        std::vector<placed_ball> balls;
        int column_shift_col, column_shift, row_shift;
        std::vector<ball_seen> want;
    } cases[] = {
        { "at rest", { { 0, 0, 1, 0 }, { 6, 14, 2, 0 }, { 3, 7, 3, 0 }, { 5, 9, 7, 0 } }, 0, 0, 0,
          { { 1, 250, 90 }, { 3, 310, 230 }, { 7, 350, 270 }, { 2, 370, 370 } } },
        { "offsets, and the column shift only for balls at rest", { { 2, 3, 4, 6 }, { 2, 9, 0, 0 }, { 5, 11, 5, -8 } }, 2, -5, 0,
          { { 4, 290, 156 }, { 0, 290, 265 }, { 5, 350, 302 } } },
        { "column rotating up", { { 4, 6, 6, 0 }, { 4, 7, 1, 0 }, { 4, 8, 2, 0 }, { 3, 7, 5, 0 } }, 4, -7, 0,
          { { 6, 330, 203 }, { 5, 310, 230 }, { 1, 330, 223 }, { 2, 330, 243 } } },
        { "column rotating down; middle-row offsets are not drawn", { { 1, 7, 3, 6 }, { 1, 13, 4, 0 } }, 1, 12, 0,
          { { 3, 270, 242 }, { 4, 270, 362 } } },
        { "row rotating, with the copy of the rightmost ball", { { 0, 7, 0, 0 }, { 5, 7, 2, 0 }, { 6, 7, 4, 0 }, { 6, 6, 1, 0 } }, 0, 0, 7,
          { { 1, 370, 210 }, { 4, 237, 230 }, { 0, 257, 230 }, { 2, 357, 230 }, { 4, 377, 230 } } },
        { "the copy follows the last column's shift", { { 6, 7, 5, 0 } }, 6, 3, 0,
          { { 5, 230, 233 }, { 5, 370, 233 } } },
        { "no copy without a ball in the last middle cell", { { 6, 7, CELL_RESERVED, 0 }, { 5, 7, CELL_EMPTY, 0 } }, 0, 0, 5,
          {} },
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        clear_bitmap(back_buffer);
        clear_board();
        init_game_state(game);
        for (auto &b : tc.balls) {
            board_color[b.col][b.row] = b.color;
            board_offset[b.col][b.row] = b.offset;
        }
        game.column_shift[tc.column_shift_col] = tc.column_shift;
        game.row_shift = tc.row_shift;
        draw_board(game);
        std::vector<ball_seen> want = tc.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(balls_drawn(back_buffer), want);
    }
}

// The middle row is drawn after the two halves: a ball stopped part-way
// into a middle cell, from above or from below, shows under the middle
// ball, never over it.
TEST_F(Drawing, MiddleRowCoversBallsStoppedPartWay)
{
    board_color[3][6] = 2;          // drawn at y 220..239, over row 7's top
    board_offset[3][6] = 10;
    board_color[3][7] = 5;
    board_color[4][8] = 1;          // drawn at y 240..259, over row 7's bottom
    board_offset[4][8] = -10;
    board_color[4][7] = 6;
    draw_board(game);
    EXPECT_EQ(getpixel(back_buffer, 315, 235), TEST_BALL_FILL + 5);
    EXPECT_EQ(getpixel(back_buffer, 335, 245), TEST_BALL_FILL + 6);
    EXPECT_EQ(getpixel(back_buffer, 315, 225), TEST_BALL_FILL + 2);   // its own part shows
    EXPECT_EQ(getpixel(back_buffer, 335, 255), TEST_BALL_FILL + 1);
}

// A whole ball: the real bitmap lands pixel for pixel at its place.
TEST_F(Drawing, BallBitmapIsDrawnWhole)
{
    board_color[2][4] = 6;
    draw_board(game);
    BITMAP *ball = data_bitmap(DAT_BALL_0 + 6);
    for (int y = 0; y < CELL_SIZE; y++)
        for (int x = 0; x < CELL_SIZE; x++) {
            ASSERT_EQ(getpixel(back_buffer, 290 + x, 170 + y), getpixel(ball, x, y)) << x << "," << y;
        }
    EXPECT_EQ(getpixel(back_buffer, 289, 170), 0);
    EXPECT_EQ(getpixel(back_buffer, 310, 170), 0);
    EXPECT_EQ(getpixel(back_buffer, 290, 190), 0);
}

// Guide lines across the frame and the two-pixel ring over the cursor's
// middle cell, centred at x 259 + 20 col + shift.
TEST_F(Drawing, CursorRingAndGuideLines)
{
    struct { int col, shift; } cases[] = { { 3, 0 }, { 0, 0 }, { 6, -5 }, { 2, 13 } };
    for (auto tc : cases) {
        SCOPED_TRACE(tc.col * 100 + tc.shift);
        clear_bitmap(back_buffer);
        draw_cursor(tc.col, tc.shift);
        int cx = 259 + 20 * tc.col + tc.shift;
        int ring_pixels = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                int p = getpixel(back_buffer, x, y);
                bool on_line = (y == 230 || y == 250) && x >= 230 && x <= 410;
                if (on_line) {
                    ASSERT_EQ(p, COLOR_TEXT) << x << "," << y;
                }
                else if (p == COLOR_OUTLINE) {
                    int d2 = (x - cx) * (x - cx) + (y - 240) * (y - 240);
                    ASSERT_GE(d2, 7 * 7) << x << "," << y;
                    ASSERT_LE(d2, 10 * 10) << x << "," << y;
                    ring_pixels++;
                } else {
                    ASSERT_EQ(p, 0) << x << "," << y;
                }
            }
        for (int r : { 8, 9 }) {
            EXPECT_EQ(getpixel(back_buffer, cx - r, 240), COLOR_OUTLINE);
            EXPECT_EQ(getpixel(back_buffer, cx + r, 240), COLOR_OUTLINE);
            EXPECT_EQ(getpixel(back_buffer, cx, 240 - r), COLOR_OUTLINE);
            EXPECT_EQ(getpixel(back_buffer, cx, 240 + r), COLOR_OUTLINE);
        }
        for (int r : { 0, 7, 10 }) {
            EXPECT_EQ(getpixel(back_buffer, cx - r, 240), 0);
            EXPECT_EQ(getpixel(back_buffer, cx + r, 240), 0);
        }
        EXPECT_GT(ring_pixels, 90);
    }
}

// The panel is restored from the backdrop and shows the three lines.
TEST_F(Drawing, ScorePanelText)
{
    clear_to_color(background, TEST_TILE_FILL);
    rectfill(background, 100, 150, 110, 160, 77);
    clear_to_color(back_buffer, 99);
    game.score = 1234;
    game.balls_cleared = 56;
    game.level = 7;
    draw_score_panel(game);

    EXPECT_TRUE(panel_shows(back_buffer, 1234, 56, 7));
    int text_pixels = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            bool in_panel = x >= 60 && x < 180 && y >= 115 && y < 180;
            int p = getpixel(back_buffer, x, y);
            if (!in_panel) {
                ASSERT_EQ(p, 99) << x << "," << y;
            }
            text_pixels += p == COLOR_TEXT;
        }
    EXPECT_GT(text_pixels, 100);
}

// Centred text with each outline style: the outline is the text at the
// eight neighbouring positions, under the text itself.
TEST_F(Drawing, CenteredTextOutlines)
{
    struct { int style, outline; } cases[] = {
        { TEXT_PLAIN, -1 }, { TEXT_OUTLINED, COLOR_OUTLINE }, { TEXT_OUTLINED_GO, COLOR_OUTLINE_GO }
    };
    const char *text = "** VAI!!! **";
    EXPECT_EQ(centered_text_x(text), 272);
    BITMAP *alone = render_text_alone(text, 272, 230);
    for (auto tc : cases) {
        SCOPED_TRACE(tc.style);
        clear_bitmap(back_buffer);
        draw_centered_text(text, 230, tc.style);
        int outline_pixels = 0;
        for (int y = 220; y < 250; y++)
            for (int x = 260; x < 380; x++) {
                bool in_text = getpixel(alone, x, y) != 0;
                bool near_text = false;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        near_text |= getpixel(alone, x + dx, y + dy) != 0;
                int want = in_text ? COLOR_TEXT : near_text && tc.outline >= 0 ? tc.outline : 0;
                ASSERT_EQ(getpixel(back_buffer, x, y), want) << x << "," << y;
                outline_pixels += want == tc.outline;
            }
        if (tc.outline >= 0) {
            EXPECT_GT(outline_pixels, 50);
        }
    }
    destroy_bitmap(alone);
}

// The first picture: tiles, name, signature, start panel, the starting
// balls, the cursor, and "** VAI!!! **" left on screen after its flashes;
// the backdrop holds only fill, tiles and the left panel's texts.
TEST(SetUpPicture, FirstPictureAndBackdrop)
{
    game_run run;
    start_game_run(run);

    // Tile marks, where no text or guide line covers them.
    BITMAP *covered = create_bitmap_ex(8, 640, 480);
    clear_bitmap(covered);
    textout_ex(covered, font, "Zentova", 95, 80, 1, -1);
    textout_ex(covered, font, "EZT", 105, 210, 1, -1);
    textout_ex(covered, font, "Nivel   : 1", 60, 165, 1, -1);
    hline(covered, 230, 230, 410, 1);
    hline(covered, 230, 250, 410, 1);
    int marks = 0;
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            if (!getpixel(covered, 40 + 20 * i, 70 + 20 * j)) {
                EXPECT_EQ(getpixel(screen, 40 + 20 * i, 70 + 20 * j), TEST_TILE_MARK) << i << "," << j;
                marks++;
            }
    for (int j = 0; j < 17; j++)
        for (int i = 0; i < 9; i++) {
            bool board_cell = i >= 1 && i <= 7 && j >= 1 && j <= 15;
            if (!board_cell && !getpixel(covered, 230 + 20 * i, 70 + 20 * j)) {
                EXPECT_EQ(getpixel(screen, 230 + 20 * i, 70 + 20 * j), TEST_TILE_MARK) << i << "," << j;
                marks++;
            }
        }
    EXPECT_GT(marks, 100);
    destroy_bitmap(covered);
    EXPECT_EQ(getpixel(screen, 59, 89), COLOR_GAME_FILL);   // through the tile's hole
    EXPECT_EQ(getpixel(screen, 39, 70), COLOR_GAME_FILL);
    EXPECT_EQ(getpixel(screen, 200, 70), COLOR_GAME_FILL);

    struct { const char *text; int x, y; } texts[] = {
        { "Zentova", 95, 80 }, { "EZT", 105, 210 },
        { "Pontos : 0", 60, 115 }, { "Bolas  : 0", 60, 140 }, { "Nivel   : 1", 60, 165 },
        { "** VAI!!! **", 272, 230 },
    };
    for (auto t : texts) {
        SCOPED_TRACE(t.text);
        BITMAP *alone = render_text_alone(t.text, t.x, t.y);
        int n = 0;
        for (int y = t.y; y < t.y + 8; y++)
            for (int x = t.x; x < t.x + text_length(font, t.text); x++)
                if (getpixel(alone, x, y)) {
                    EXPECT_EQ(getpixel(screen, x, y), COLOR_TEXT) << x << "," << y;
                    n++;
                }
        EXPECT_GT(n, 10);
        destroy_bitmap(alone);
    }
    // The start text's outline is the green one.
    int go_outline = 0;
    for (int y = 225; y < 242; y++)
        for (int x = 265; x < 375; x++)
            go_outline += getpixel(screen, x, y) == COLOR_OUTLINE_GO;
    EXPECT_GT(go_outline, 50);
    EXPECT_EQ(getpixel(screen, 259 + 60 - 9, 240), COLOR_OUTLINE);
    EXPECT_EQ(getpixel(screen, 230, 230), COLOR_TEXT);

    // Every cell's centre: its ball, or the frame's tile.
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS; r++) {
            int want = board_color[c][r] >= 0 ? TEST_BALL_FILL + board_color[c][r] : TEST_TILE_FILL;
            EXPECT_EQ(getpixel(screen, 260 + 20 * c, 100 + 20 * r), want) << c << "," << r;
        }
    EXPECT_EQ(getpixel(screen, 240, 240), TEST_TILE_FILL); // no second copy at set-up

    // The backdrop: no balls, no panel values, no cursor.
    EXPECT_TRUE(balls_drawn(background).empty());
    EXPECT_EQ(getpixel(background, 230, 230), TEST_TILE_MARK);
    for (int y = 115; y < 180; y++)
        for (int x = 60; x < 180; x++) {
            ASSERT_NE(getpixel(background, x, y), COLOR_TEXT);
        }
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            ASSERT_EQ(getpixel(background, x, y), getpixel(background_save, x, y));
        }

    // Six flashes of 2 x 250 ms, the music looped, no frame yet.
    EXPECT_EQ(null_rest_ms, 3000);
    EXPECT_EQ(null_frames_waited, 0);
    ASSERT_EQ(null_played.size(), 1u);
    EXPECT_TRUE(null_played[0].is_midi);
    EXPECT_EQ(null_played[0].object, DAT_GAME_MUSIC);
    EXPECT_EQ(null_played[0].volume, -1);
    EXPECT_EQ(run.game.spawn_timer, 0);
    EXPECT_EQ(run.game.running, 1);
}

// The start text flashes six times over the finished first picture: in
// each hidden phase the box it sits in shows that picture as it was before
// the text (the balls under it included), in each shown phase the text.
TEST(SetUpPicture, StartTextFlashesOverTheFirstPicture)
{
    start_test_program();
    null_keep_pictures = 20;
    game_state game;
    begin_game(game);
    ASSERT_EQ(null_screens.size(), 14u);    // two fades, then twelve rests
    const std::vector<unsigned char> &faded_in = null_screens[1];
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE("rest " + std::to_string(i));
        ASSERT_EQ(null_waits[2 + i].kind, NULL_REST);
        const std::vector<unsigned char> &shown = null_screens[2 + i];
        int go_outline = 0, differ = 0;
        for (int y = 200; y < 250; y++)
            for (int x = 180; x < 380; x++) {
                go_outline += shown[y * 640 + x] == COLOR_OUTLINE_GO;
                differ += shown[y * 640 + x] != faded_in[y * 640 + x];
            }
        if (i % 2 == 0) {
            EXPECT_EQ(go_outline, 0);
            EXPECT_EQ(differ, 0);
        } else {
            EXPECT_GT(go_outline, 50);
        }
    }
    null_platform_reset();
}

// The set-up draws 21 numbers for the board and one for the music.
TEST(SetUpPicture, SetUpDraws22Numbers)
{
    random_restart();
    for (int i = 0; i < 22; i++)
        random_next();
    int next = random_next();
    game_run run;
    start_game_run(run);
    EXPECT_EQ(random_next(), next);
}
