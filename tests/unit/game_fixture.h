// A game without a display: the library with no system driver, the work
// bitmaps and a memory `screen`, and a small game data set of its own in
// which every ball is a solid square with marker pixels, so that tests can
// find where each ball was drawn. Shared by the unit tests, the soak and
// the frame benchmark; needs no test framework.
#pragma once

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/data_index.h"
#include "common/globals.h"
#include "common/random.h"
#include "game/board.h"
#include "game/game_draw.h"
#include "game/game_loop.h"
#include "game/game_state.h"
#include "platform/platform_null.h"

// Palette indices of the test data (none is one of the COLOR_* indices).
enum {
    TEST_BALL_FILL = 200,   // ball k is filled with TEST_BALL_FILL + k,
    TEST_BALL_MARK = 220,   // has TEST_BALL_MARK + k at its top-left pixel
    TEST_BALL_CORNER = 240, // and TEST_BALL_CORNER + k at its bottom-right
    TEST_TILE_FILL = 30,    // the tile is filled with TEST_TILE_FILL,
    TEST_TILE_MARK = 31,    // marked at (0, 0), transparent at (19, 19)
    TEST_SPLASH_FILL = 32,  // the intro picture and the panel picture are
    TEST_PANEL_FILL = 33    // plain squares of these
};

// A 20 x 20 bitmap filled with fill, mark at the top-left pixel and corner
// at the bottom-right one.
inline BITMAP *make_test_square(int fill, int mark, int corner)
{
    BITMAP *b = create_bitmap_ex(8, CELL_SIZE, CELL_SIZE);
    clear_to_color(b, fill);
    putpixel(b, 0, 0, mark);
    putpixel(b, CELL_SIZE - 1, CELL_SIZE - 1, corner);
    return b;
}

// The test data set: eight marked balls, the tile, plain squares for the
// two pictures, a palette and the library's own font; sounds are left out
// (the test platform only records their indices).
inline DATAFILE *make_test_data()
{
    static DATAFILE data[DAT_COUNT + 1];
    static PALETTE palette;
    for (int i = 0; i < DAT_COUNT; i++)
        data[i] = { nullptr, DATA_OBJECTS[i].kind, 0, nullptr };
    for (int k = 0; k < 8; k++)
        data[DAT_BALL_0 + k] = { make_test_square(TEST_BALL_FILL + k, TEST_BALL_MARK + k, TEST_BALL_CORNER + k),
                                 OBJECT_BITMAP, 0, nullptr };
    data[DAT_TILE] = { make_test_square(TEST_TILE_FILL, TEST_TILE_MARK, 0), OBJECT_BITMAP, 0, nullptr };
    for (int i = 0; i < 256; i++)
        palette[i] = { (unsigned char)(i / 4), (unsigned char)(63 - i / 4), (unsigned char)(i % 64), 0 };
    data[DAT_PALETTE] = { palette, OBJECT_PALETTE, 0, nullptr };
    data[DAT_FONT] = { font, OBJECT_FONT, 0, nullptr };
    data[DAT_SPLASH] = { make_test_square(TEST_SPLASH_FILL, TEST_SPLASH_FILL, TEST_SPLASH_FILL), OBJECT_BITMAP, 0, nullptr };
    data[DAT_PANEL_PICTURE] = { make_test_square(TEST_PANEL_FILL, TEST_PANEL_FILL, TEST_PANEL_FILL), OBJECT_BITMAP, 0,
                                nullptr };
    data[DAT_COUNT] = { nullptr, DAT_END, 0, nullptr };
    return data;
}

// Starts the library once (no system driver: no display, no timers) and
// points the program's globals at the test bitmaps and data. Safe to call
// before every test.
inline void setup_test_game()
{
    static BITMAP *test_screen, *test_back, *test_background, *test_save;
    static DATAFILE *test_data;
    if (!system_driver)
        install_allegro(SYSTEM_NONE, &errno, atexit);
    if (!test_screen) {
        set_color_depth(8);
        test_screen = create_bitmap_ex(8, 640, 480);
        test_back = create_bitmap_ex(8, 640, 480);
        test_background = create_bitmap_ex(8, 640, 480);
        test_save = create_bitmap_ex(8, 640, 480);
        test_data = make_test_data();
    }
    screen_w = 640;
    screen_h = 480;
    color_depth = 8;
    screen = test_screen;
    back_buffer = test_back;
    background = test_background;
    background_save = test_save;
    game_data = test_data;
}

// Releases every key that the game reads.
inline void release_game_keys()
{
    const int keys[] = { KEY_RIGHT, KEY_LEFT, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_F12, KEY_ESC };
    for (int k : keys)
        key[k] = 0;
}

// A sound together with the frame in which the game played it (frame 0 is
// the set-up, frame 1 the first run_game_frame).
struct frame_sound {
    int frame;
    played_sound sound;
};

// A game run frame by frame, with everything it played.
struct game_run {
    game_state game;
    int frame;
    std::vector<frame_sound> sounds;
};

// Takes what the test platform recorded since the last call into the run's
// sound list, stamped with the current frame.
inline void collect_sounds(game_run &run, size_t &seen)
{
    for (; seen < null_played.size(); seen++)
        run.sounds.push_back({ run.frame, null_played[seen] });
}

// The program's start state: library and test data ready, generator at
// its first number, no key held, nothing played.
inline void start_test_program()
{
    setup_test_game();
    random_restart();
    null_platform_reset();
    release_game_keys();
}

// A new game from the program's start state; the set-up has run.
inline void start_game_run(game_run &run)
{
    start_test_program();
    run.frame = 0;
    run.sounds.clear();
    begin_game(run.game);
    size_t seen = 0;
    collect_sounds(run, seen);
}

// Runs n frames of the real frame function.
inline void run_frames(game_run &run, int n)
{
    for (int i = 0; i < n; i++) {
        size_t seen = null_played.size();
        run_game_frame(run.game);
        run.frame++;
        collect_sounds(run, seen);
    }
}

// Empties every cell of the board.
inline void clear_board()
{
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS; r++) {
            board_color[c][r] = CELL_EMPTY;
            board_offset[c][r] = 0;
        }
}

// Balls on the board (cells that hold a colour).
inline int count_board_balls()
{
    int n = 0;
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS; r++)
            n += board_color[c][r] >= 0;
    return n;
}

// Where a test ball was drawn: its colour and top-left corner.
struct ball_seen {
    int color, x, y;
    bool operator==(const ball_seen &o) const { return color == o.color && x == o.x && y == o.y; }
    bool operator<(const ball_seen &o) const
    {
        return y != o.y ? y < o.y : x != o.x ? x < o.x : color < o.color;
    }
};

// Every test ball whose top-left or bottom-right marker shows in the
// rectangle of bmp (either is enough: lines and rings drawn later may cover
// one), as top-left corners, sorted top to bottom, left to right.
inline std::vector<ball_seen> balls_drawn(BITMAP *bmp, int x0, int y0, int w, int h)
{
    std::vector<ball_seen> seen;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) {
            int p = getpixel(bmp, x, y);
            if (p >= TEST_BALL_MARK && p < TEST_BALL_MARK + 8)
                seen.push_back({ p - TEST_BALL_MARK, x, y });
            if (p >= TEST_BALL_CORNER && p < TEST_BALL_CORNER + 8)
                seen.push_back({ p - TEST_BALL_CORNER, x - (CELL_SIZE - 1), y - (CELL_SIZE - 1) });
        }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    return seen;
}

// The same for the whole bitmap.
inline std::vector<ball_seen> balls_drawn(BITMAP *bmp)
{
    return balls_drawn(bmp, 0, 0, bmp->w, bmp->h);
}

// True when the score panel of bmp, the rectangle (60, 115) 120 x 65,
// shows the backdrop with the three lines for these values at x 60 and
// y 115, 140 and 165, in the text colour, pixel for pixel.
inline bool panel_shows(BITMAP *bmp, int score, int balls, int level)
{
    const std::string lines[3] = { "Pontos : " + std::to_string(score), "Bolas  : " + std::to_string(balls),
                                   "Nivel   : " + std::to_string(level) };
    BITMAP *ink = create_bitmap_ex(8, 120, 65);
    clear_bitmap(ink);
    for (int i = 0; i < 3; i++)
        textout_ex(ink, font, lines[i].c_str(), 0, 25 * i, 1, -1);
    bool same = true;
    for (int y = 0; y < 65 && same; y++)
        for (int x = 0; x < 120 && same; x++) {
            int want = getpixel(ink, x, y) ? 103 : getpixel(background, 60 + x, 115 + y);
            same = getpixel(bmp, 60 + x, 115 + y) == want;
        }
    destroy_bitmap(ink);
    return same;
}

// Frames of the run in which the game played the given sample.
inline std::vector<int> sample_frames(const game_run &run, int object)
{
    std::vector<int> frames;
    for (const frame_sound &s : run.sounds)
        if (!s.sound.is_midi && s.sound.object == object)
            frames.push_back(s.frame);
    return frames;
}
