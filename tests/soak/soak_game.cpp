// Soak of the game: frame after frame of the real frame function with
// random held keys, checking after every frame that the board and the game
// record hold only values the game can have, that no ball appears or
// vanishes outside the supply and the matches, and that the frame loop
// never stalls. A game that ends (Esc or a full board) slides out and the
// next one starts, with the generator running on. Now and then the game
// is paused (P, Pause, a lost focus) for a while, resumed or ended with
// Esc, and the music switched with M.
//
// It also counts stalled games: a running game whose board is not full
// and that has had no new ball for 6000 frames (100 s). Such a game can no
// longer change or end by itself; it is reported with its board, ended
// with Esc, and fails the soak at the end.
//
//   soak_game SEED FRAMES
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "game/moves.h"
#include "game/rules.h"
#include "game_fixture.h"
#include "seeking_player.h"

static unsigned key_state;          // the key script's own generator
static long frames_done;
static unsigned seed_used;

// xorshift32: the key script never touches the game's generator.
static unsigned next_key_random()
{
    key_state ^= key_state << 13;
    key_state ^= key_state >> 17;
    key_state ^= key_state << 5;
    return key_state;
}

// True with probability 1 / n.
static bool one_in(unsigned n)
{
    return next_key_random() % n == 0;
}

static void stalled(int)
{
    static const char text[] = "soak: a frame did not return within 30 s\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(3);
}

// Stops the soak with the frame, the seed and what was wrong.
[[noreturn]] static void fail(const char *what, int a, int b)
{
    fprintf(stderr, "soak FAILED at frame %ld (seed %u): %s (%d, %d)\n", frames_done, seed_used, what, a, b);
    exit(1);
}

static void check(bool ok, const char *what, int a = 0, int b = 0)
{
    if (!ok)
        fail(what, a, b);
}

// The board holds colours -2..7; offsets are even and within a cell.
static void check_board()
{
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS; r++) {
            int v = board_color[c][r], o = board_offset[c][r];
            check(v >= CELL_RESERVED && v <= 7, "colour out of range", c * 100 + r, v);
            check(o >= -18 && o <= 18 && o % 2 == 0, "offset out of range", c * 100 + r, o);
        }
}

// Every counter of the record in its range, and only the running move's
// shift away from 0.
static void check_state(const game_state &g)
{
    check(g.cursor_col >= 0 && g.cursor_col < BOARD_COLS, "cursor_col", g.cursor_col);
    check(g.action >= ACTION_NONE && g.action <= ACTION_ROW, "action", g.action);
    bool sideways = g.action == ACTION_RIGHT || g.action == ACTION_LEFT;
    check(g.cursor_shift >= -19 && g.cursor_shift <= 19, "cursor_shift", g.cursor_shift);
    check(sideways || g.cursor_shift == 0, "cursor_shift without a sideways move", g.cursor_shift, g.action);
    check(g.action != ACTION_RIGHT || (g.cursor_shift > 0 && g.cursor_col < 6), "right move", g.cursor_shift, g.cursor_col);
    check(g.action != ACTION_LEFT || (g.cursor_shift < 0 && g.cursor_col > 0), "left move", g.cursor_shift, g.cursor_col);
    for (int c = 0; c < BOARD_COLS; c++) {
        int s = g.column_shift[c];
        check(s >= -19 && s <= 19, "column_shift", c, s);
        bool rotating = c == g.cursor_col && (g.action == ACTION_UP || g.action == ACTION_DOWN);
        check(rotating || s == 0, "column_shift without a rotation", c, s);
        check(!rotating || (g.action == ACTION_UP ? s < 0 : s > 0), "column rotation direction", c, s);
    }
    check(g.row_shift >= 0 && g.row_shift <= 19, "row_shift", g.row_shift);
    check(g.action == ACTION_ROW ? g.row_shift > 0 : g.row_shift == 0, "row_shift without a row move", g.row_shift);
    check(g.spawn_timer >= 0 && g.spawn_timer <= 1000, "spawn_timer", g.spawn_timer);
    check(g.fanfare_kind >= 0 && g.fanfare_kind <= 4, "fanfare_kind", g.fanfare_kind);
    check(g.fanfare_tick >= 0 && g.fanfare_tick <= 30, "fanfare_tick", g.fanfare_tick);
    check(g.level >= 1, "level", g.level);
    check(g.score >= 0 && g.balls_cleared >= 0, "score or balls", g.score, g.balls_cleared);
    int since_rise = g.balls_cleared - g.balls_at_level_up;
    check(since_rise >= 0 && since_rise <= 36, "balls since the last rise", since_rise);
    check(g.running == 0 || g.running == 1, "running", g.running);
}

// Whether no end cell is free for the supply.
static bool end_cells_taken()
{
    for (int c = 0; c < BOARD_COLS; c++)
        if (board_color[c][0] == CELL_EMPTY || board_color[c][BOARD_ROWS - 1] == CELL_EMPTY)
            return false;
    return true;
}

enum { STALL_FRAMES = 6000 };

// Whether every cell of rows 0 to 13 holds a ball.
static bool board_full()
{
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS - 1; r++)
            if (board_color[c][r] < 0)
                return false;
    return true;
}

// Prints the board, one line a row: colours, E for empty, R for a marker,
// each ball's offset after it when it has one.
static void print_board(const game_state &g)
{
    fprintf(stderr, "  level %d, spawn_timer %d, cursor %d, action %d\n", g.level, g.spawn_timer, g.cursor_col,
            g.action);
    for (int r = 0; r < BOARD_ROWS; r++) {
        fprintf(stderr, "  row %2d:", r);
        for (int c = 0; c < BOARD_COLS; c++) {
            int v = board_color[c][r], o = board_offset[c][r];
            char cell[16];
            if (v == CELL_EMPTY)
                snprintf(cell, sizeof cell, "E");
            else if (v == CELL_RESERVED)
                snprintf(cell, sizeof cell, "R");
            else
                snprintf(cell, sizeof cell, "%d", v);
            if (o)
                fprintf(stderr, " %s%+d", cell, o);
            else
                fprintf(stderr, " %s", cell);
        }
        fprintf(stderr, "\n");
    }
}

// The pauses and the music switch, typed through the test platform's
// script, as the pause's own frames read them: now and then a pause by
// P, by Pause or by a lost focus, ended after a while by P, Pause or Esc;
// now and then M. Counts what it scheduled.
static long pauses_scheduled, music_switches, pause_escapes;
static int pause_busy_until = -1;      // frame of the last event scheduled

static void script_pause_keys()
{
    int now = null_frames_waited;
    if (now <= pause_busy_until)
        return;
    const int p_typed = KEY_P << 8 | 'p', m_typed = KEY_M << 8 | 'm';
    if (one_in(5000)) {
        null_key_script.push_back({ now, NULL_KEY_TYPED, m_typed });
        music_switches++;
        pause_busy_until = now;
        return;
    }
    if (!one_in(20000))
        return;
    int length = 1 + (int)(next_key_random() % 600);
    int how = (int)(next_key_random() % 3);
    // The library shows the Pause key held after one press and released
    // after the next: each press changes it.
    int pause_press = key[KEY_PAUSE] ? NULL_KEY_UP : NULL_KEY_DOWN;
    int pause_again = key[KEY_PAUSE] ? NULL_KEY_DOWN : NULL_KEY_UP;
    if (how == 0)
        null_key_script.push_back({ now, NULL_KEY_TYPED, p_typed });
    else if (how == 1)
        null_key_script.push_back({ now, pause_press, KEY_PAUSE });
    else
        null_key_script.push_back({ now, NULL_FOCUS_LOST, 0 });
    if (one_in(8)) {
        null_key_script.push_back({ now + length, NULL_KEY_DOWN, KEY_ESC });
        pause_escapes++;
    } else if (how == 1) {
        null_key_script.push_back({ now + length, pause_again, KEY_PAUSE });
    } else {
        null_key_script.push_back({ now + length, NULL_KEY_TYPED, p_typed });
    }
    pauses_scheduled++;
    pause_busy_until = now + length;
}

// The held keys of the next frame. The script changes mood every few
// hundred frames: quiet (the board fills), random play, hammering every
// key, or seeking: steering the cursor to a rotation that scores, as a
// player would.
static void script_keys(const game_state &game)
{
    static int mood, mood_left;
    static const int move_keys[5] = { KEY_RIGHT, KEY_LEFT, KEY_UP, KEY_DOWN, KEY_SPACE };
    if (--mood_left <= 0) {
        static const int moods[20] = { 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 };
        mood = moods[next_key_random() % 20];
        mood_left = 100 + next_key_random() % 900;
    }
    for (int k : move_keys) {
        if (mood == 0 || mood == 3)
            key[k] = 0;
        else if (mood == 1)
            key[k] = key[k] ? !one_in(6) : one_in(40);
        else
            key[k] = one_in(2);
    }
    if (mood == 3)
        seeking_player_keys(game, next_key_random);
    key[KEY_F12] = one_in(30000);
    key[KEY_ESC] = one_in(60000);
}

int main(int argc, char **argv)
{
    seed_used = argc > 1 ? (unsigned)strtoul(argv[1], nullptr, 10) : 1;
    long frames = argc > 2 ? strtol(argv[2], nullptr, 10) : 1000000;
    key_state = 2463534242u ^ (seed_used * 2654435761u);
    if (key_state == 0)
        key_state = 1;

    signal(SIGALRM, stalled);
    start_test_program();

    game_state game;
    begin_game(game);
    long games = 1, esc_ends = 0, full_ends = 0, no_free_end_frames = 0;
    long moves_started[6] = { 0 }, runs[8] = { 0 }, supplied = 0, level_rises = 0;
    int max_level = 1, max_score = 0, max_balls = 0;
    int balls_seen = count_board_balls();
    long frames_without_ball = 0, stalls = 0, longest_without_ball = 0, pause_frames = 0;

    for (frames_done = 1; frames_done <= frames; frames_done++) {
        if (frames_done % 1000 == 1)
            alarm(30);
        script_keys(game);
        script_pause_keys();
        // A stalled game is counted, shown and ended.
        if (frames_without_ball >= STALL_FRAMES && !board_full()) {
            stalls++;
            if (stalls <= 5) {
                fprintf(stderr, "soak seed %u: stalled game at frame %ld, no new ball for %ld frames\n", seed_used,
                        frames_done, frames_without_ball);
                print_board(game);
            }
            key[KEY_ESC] = 1;
        }
        int waited_before = null_frames_waited;
        int action_before = game.action;
        int level_before = game.level;
        int score_before = game.score, cleared_before = game.balls_cleared;
        no_free_end_frames += end_cells_taken();

        run_game_frame(game);

        // One frame, and the frames of a pause if one came.
        check(null_frames_waited >= waited_before + 1, "frames waited in one frame", null_frames_waited - waited_before);
        pause_frames += null_frames_waited - waited_before - 1;
        check_board();
        check_state(game);
        if (action_before == ACTION_NONE && game.action != ACTION_NONE)
            moves_started[game.action]++;
        // Score and balls change together, by one run at most.
        int ds = game.score - score_before, db = game.balls_cleared - cleared_before;
        static const int points[8] = { 0, 0, 0, 0, 10, 15, 25, 100 };
        check(db == 0 || (db >= 4 && db <= 7), "balls removed in one frame", db);
        check(ds == points[db], "points for the run", ds, db);
        runs[db]++;
        // Balls on the board plus balls removed grow only by the supply.
        int balls_now = count_board_balls() + game.balls_cleared;
        check(balls_now == balls_seen || balls_now == balls_seen + 1, "balls appeared or vanished", balls_seen, balls_now);
        supplied += balls_now - balls_seen;
        frames_without_ball = balls_now > balls_seen ? 0 : frames_without_ball + 1;
        if (frames_without_ball > longest_without_ball)
            longest_without_ball = frames_without_ball;
        balls_seen = balls_now;

        if (game.level > level_before && level_before != 19 && game.level != 19)
            level_rises++;
        if (game.level > max_level)
            max_level = game.level;
        if (game.score > max_score)
            max_score = game.score;
        if (game.balls_cleared > max_balls)
            max_balls = game.balls_cleared;

        if (!game.running) {
            if (key[KEY_ESC])
                esc_ends++;
            else
                full_ends++;
            int waited = null_frames_waited;
            slide_out();
            check(null_frames_waited == waited + 241, "slide-out steps", null_frames_waited - waited);
            null_platform_reset();
            begin_game(game);
            games++;
            frames_without_ball = 0;
            pause_busy_until = -1;
            balls_seen = count_board_balls();
        }
        if (null_played.size() > 100000)
            null_played.clear();
    }
    alarm(0);
    frames_done--;

    printf("soak seed %u: %ld frames, %ld games (%ld ended by Esc, %ld by a full board), %ld balls supplied\n",
           seed_used, frames_done, games, esc_ends, full_ends, supplied);
    printf("  moves started: right %ld, left %ld, up %ld, down %ld, row %ld\n",
           moves_started[1], moves_started[2], moves_started[3], moves_started[4], moves_started[5]);
    printf("  runs removed: 4 x %ld, 5 x %ld, 6 x %ld, 7 x %ld; best game %d points, %d balls\n",
           runs[4], runs[5], runs[6], runs[7], max_score, max_balls);
    printf("  level rises: %ld; highest level %d\n", level_rises, max_level);
    printf("  frames with no free end cell: %ld\n", no_free_end_frames);
    printf("  pauses: %ld (%ld ended by Esc), %ld frames paused; music switched %ld times\n", pauses_scheduled,
           pause_escapes, pause_frames, music_switches);
    printf("  stalled games: %ld; longest stretch without a new ball: %ld frames\n", stalls, longest_without_ball);
    if (stalls) {
        printf("soak FAILED: %ld stalled games\n", stalls);
        return 1;
    }
    printf("soak passed\n");
    return 0;
}
