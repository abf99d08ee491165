// The rules: level rises, match fanfares, the ball supply and the runs of
// the middle row.
#include "game/rules.h"

#include "common/data_index.h"
#include "common/random.h"
#include "platform/platform.h"

enum {
    BALLS_PER_LEVEL = 30,
    SPAWN_INTERVAL_START = 200,     // frames between new balls at level 0
    SPAWN_INTERVAL_STEP = 10,       // frames fewer at each level
    SPAWN_INTERVAL_SHORTEST = 10,   // level 19's, kept by every level above
    FANFARE_KIND_SUM = 8,           // a run of n balls starts fanfare kind 8 - n
    FANFARE_BEEP_FRAMES = 5,
    MATCH_BEEP_VOLUME = 200,
    SHORTEST_RUN = 4,
    LEVEL_UP_VOLUME = 200,
    BIG_MATCH_VOLUME = 170,         // a run of 6
    BIGGEST_MATCH_VOLUME = 230,     // a run of 7, with the chord an octave up
    BIGGEST_MATCH_OCTAVE = 2000
};

// One beep of a match fanfare.
static void play_match_beep()
{
    platform_play_sample(DAT_MATCH_SOUND, MATCH_BEEP_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
}

// Every 30 balls removed since the last rise raise the level by one; what
// goes beyond 30 is not carried over.
void raise_level(game_state &game)
{
    if (game.balls_cleared - game.balls_at_level_up >= BALLS_PER_LEVEL) {
        game.balls_at_level_up = game.balls_cleared;
        game.level += 1;
        platform_play_event_sound(EVENT_LEVEL_UP, LEVEL_UP_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
    }
}

// Number of balls of the run that started fanfare kind 1..4.
static int fanfare_balls(int kind)
{
    return FANFARE_KIND_SUM - kind;
}

// One frame of the match fanfare: one beep every 5 frames, one per ball of
// the run; the last one ends the fanfare.
void step_fanfare(game_state &game)
{
    if (game.fanfare_kind < 1 || game.fanfare_kind > FANFARE_KIND_SUM - SHORTEST_RUN)
        return;
    int last_tick = FANFARE_BEEP_FRAMES * (fanfare_balls(game.fanfare_kind) - 1);
    if (game.fanfare_tick < last_tick && game.fanfare_tick % FANFARE_BEEP_FRAMES == 0)
        play_match_beep();
    if (game.fanfare_tick >= last_tick) {
        play_match_beep();
        game.fanfare_kind = 0;
        game.fanfare_tick = 0;
    }
    game.fanfare_tick += 1;
}

// True when one of the fourteen end cells (rows 0 and 14) is empty.
static bool end_cell_free()
{
    for (int c = 0; c < BOARD_COLS; c++)
        if (board_color[c][0] == CELL_EMPTY || board_color[c][BOARD_ROWS - 1] == CELL_EMPTY)
            return true;
    return false;
}

// Frames between new balls at a level: 10 fewer at each level, down to
// level 19's 10 frames, which every higher level keeps (the count would
// otherwise reach 0 at level 20 and run out of balls beyond it).
static int spawn_interval(int level)
{
    int interval = SPAWN_INTERVAL_START - SPAWN_INTERVAL_STEP * level;
    return interval < SPAWN_INTERVAL_SHORTEST ? SPAWN_INTERVAL_SHORTEST : interval;
}

// When the level's interval is over, drops a new ball of a random colour on
// a random empty end cell, picking again until the cell is empty. With no
// empty end cell at all this ball is skipped, without a draw, and the
// interval starts again.
void supply_ball(game_state &game)
{
    if (game.spawn_timer != spawn_interval(game.level))
        return;
    game.spawn_timer = 0;
    if (!end_cell_free())
        return;
    for (;;) {
        int c = random_next() % BOARD_COLS;
        int r = random_next() % 2 == 0 ? 0 : BOARD_ROWS - 1;
        if (board_color[c][r] == CELL_EMPTY) {
            board_color[c][r] = random_next() % BALL_COLORS;
            return;
        }
    }
}

// True when the n middle cells from column start hold one colour of ball.
static bool middle_run_at(int start, int n)
{
    int color = board_color[start][MIDDLE_ROW];
    if (color < 0)
        return false;
    for (int c = start + 1; c < start + n; c++)
        if (board_color[c][MIDDLE_ROW] != color)
            return false;
    return true;
}

// Removes the run of n balls from column start and scores it.
static void remove_middle_run(game_state &game, int start, int n)
{
    static const int points[BOARD_COLS + 1] = { 0, 0, 0, 0, 10, 15, 25, 100 };
    for (int c = start; c < start + n; c++) {
        board_color[c][MIDDLE_ROW] = CELL_EMPTY;
        board_offset[c][MIDDLE_ROW] = 0;
    }
    game.score += points[n];
    game.balls_cleared += n;
    game.fanfare_kind = FANFARE_KIND_SUM - n;
    game.fanfare_tick = 0;
    // The long runs ring a chord over their beeps.
    if (n == BOARD_COLS) {
        platform_play_event_sound(EVENT_BIG_MATCH, BIGGEST_MATCH_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
        platform_play_event_sound(EVENT_BIG_MATCH, BIG_MATCH_VOLUME, SOUND_PAN_CENTRE, BIGGEST_MATCH_OCTAVE);
    } else if (n == BOARD_COLS - 1) {
        platform_play_event_sound(EVENT_BIG_MATCH, BIG_MATCH_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
    }
}

// Looks for runs of 7, 6, 5 and 4 equal balls in the middle row, longest
// first and left to right; each test sees what the earlier ones removed.
void check_middle_row(game_state &game)
{
    for (int n = BOARD_COLS; n >= SHORTEST_RUN; n--)
        for (int start = 0; start + n <= BOARD_COLS; start++)
            if (middle_run_at(start, n))
                remove_middle_run(game, start, n);
}

// A board whose rows 0 to 13 all hold balls ends the game.
void check_full_board(game_state &game)
{
    for (int r = 0; r < BOARD_ROWS - 1; r++)
        for (int c = 0; c < BOARD_COLS; c++)
            if (board_color[c][r] < 0)
                return;
    game.running = 0;
}
