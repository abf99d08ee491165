// The counters and move state of one game.
#pragma once

#include "game/board.h"

enum { SPAWN_TIMER_MAX = 1000 };

enum {
    ACTION_NONE = 0,
    ACTION_RIGHT = 1,
    ACTION_LEFT = 2,
    ACTION_UP = 3,
    ACTION_DOWN = 4,
    ACTION_ROW = 5
};

struct game_state {
    int cursor_col;                 // 0..6
    int cursor_shift;               // -19..19 during a sideways move
    int column_shift[BOARD_COLS];   // -19..19 during a column rotation
    int row_shift;                  // 0..19 during a middle-row rotation
    int action;                     // ACTION_*
    int score;
    int balls_cleared;
    int balls_at_level_up;
    int level;
    int spawn_timer;                // 0..SPAWN_TIMER_MAX
    int fanfare_kind;               // 0, or 1..4 while a fanfare plays
    int fanfare_tick;
    int running;                    // the frame loop goes on while 1
    int music_theme;                // 0..2: the game theme playing (object 12 + it)
    int danger;                     // 1 while the board is full enough for the danger layer
    int danger_volume;              // its channel volume now, 0..DANGER_VOLUME
    int refused_key_held;           // 1 while Up or Down is held on a column that cannot rotate
};

void init_game_state(game_state &game);
