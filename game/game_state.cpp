// The record of one game.
#include "game/game_state.h"

// The values a game starts with: cursor in the middle column, level 1.
void init_game_state(game_state &game)
{
    game.cursor_col = 3;
    game.cursor_shift = 0;
    for (int c = 0; c < BOARD_COLS; c++)
        game.column_shift[c] = 0;
    game.row_shift = 0;
    game.action = ACTION_NONE;
    game.score = 0;
    game.balls_cleared = 0;
    game.balls_at_level_up = 0;
    game.level = 1;
    game.spawn_timer = 0;
    game.fanfare_kind = 0;
    game.fanfare_tick = 0;
    game.running = 1;
    game.refused_key_held = 0;
    game.music_theme = 0;
    game.danger = 0;
    game.danger_volume = 0;
}
