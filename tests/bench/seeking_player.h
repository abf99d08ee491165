// A player for the benchmarks who plays as a person would: steers the
// cursor to the rotation that lengthens the longest run of the middle row
// and makes it, so that matches happen, balls leave the board and the
// level rises. Writes key[] directly, one frame at a time.
#pragma once

#include <allegro.h>

#include "game/board.h"
#include "game/game_state.h"

static unsigned seeking_random_state = 2463534242u;

// xorshift32: the player never touches the game's generator.
inline unsigned seeking_random()
{
    seeking_random_state ^= seeking_random_state << 13;
    seeking_random_state ^= seeking_random_state >> 17;
    seeking_random_state ^= seeking_random_state << 5;
    return seeking_random_state;
}

// The longest run of equal balls in the given middle row.
inline int seeking_longest_run(const int row[BOARD_COLS])
{
    int best = 0;
    for (int start = 0; start < BOARD_COLS; start++) {
        if (row[start] < 0)
            continue;
        int n = 1;
        while (start + n < BOARD_COLS && row[start + n] == row[start])
            n++;
        if (n > best)
            best = n;
    }
    return best;
}

// The move that makes the longest run of the middle row longer: the column
// to go to and the key that rotates there (KEY_UP, KEY_DOWN, or KEY_SPACE
// for the row), or 0 when no single move helps.
inline int seeking_helpful_move(int *target_col)
{
    int row[BOARD_COLS];
    for (int c = 0; c < BOARD_COLS; c++)
        row[c] = board_color[c][MIDDLE_ROW];
    int best = seeking_longest_run(row), best_key = 0;
    for (int c = 0; c < BOARD_COLS; c++) {
        int keep = row[c];
        for (int k : { KEY_UP, KEY_DOWN }) {
            row[c] = board_color[c][k == KEY_UP ? MIDDLE_ROW + 1 : MIDDLE_ROW - 1];
            int n = seeking_longest_run(row);
            if (n > best) {
                best = n;
                best_key = k;
                *target_col = c;
            }
        }
        row[c] = keep;
    }
    int turned[BOARD_COLS];
    for (int c = 0; c < BOARD_COLS; c++)
        turned[c] = row[(c + BOARD_COLS - 1) % BOARD_COLS];
    if (seeking_longest_run(turned) > best) {
        best_key = KEY_SPACE;
        *target_col = -1;
    }
    return best_key;
}

// Holds the keys of the next frame: the helpful move, or now and then a
// random one when nothing helps, drawn from draw (the soak passes its own
// key script's generator, so that a seed replays the same game).
inline void seeking_player_keys(const game_state &game, unsigned (*draw)() = seeking_random)
{
    static const int move_keys[5] = { KEY_RIGHT, KEY_LEFT, KEY_UP, KEY_DOWN, KEY_SPACE };
    for (int k : move_keys)
        key[k] = 0;
    int col = 0;
    int k = seeking_helpful_move(&col);
    if (k == KEY_SPACE || (k && col == game.cursor_col))
        key[k] = 1;
    else if (k)
        key[col > game.cursor_col ? KEY_RIGHT : KEY_LEFT] = 1;
    else if (draw() % 10 == 0)
        key[move_keys[draw() % 5]] = 1;
}

// Lets go of every key the player holds.
inline void seeking_player_release()
{
    for (int k : { KEY_RIGHT, KEY_LEFT, KEY_UP, KEY_DOWN, KEY_SPACE })
        key[k] = 0;
}
