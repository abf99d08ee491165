// The player's moves: cursor slides, column rotations and the middle-row
// rotation, each animated over 20 frames.
#include "game/moves.h"

#include <allegro.h>

#include "common/data_index.h"
#include "platform/platform.h"

enum {
    MOVE_FRAMES = 20,
    SLIDE_CLICK_VOLUME = 200,       // the cursor's click, high and soft
    SLIDE_CLICK_PITCH = 1250,
    ROTATE_CLICK_VOLUME = 255,
    COLUMN_CLICK_PITCH = SOUND_PITCH_NORMAL,
    ROW_CLICK_PITCH = 500,          // the middle row's click, an octave down
    F12_LEVEL = 19,
    REFUSED_VOLUME = 170,
    LEVEL_UP_VOLUME = 200
};

// The click of a move that starts.
static void play_move_click(int volume, int frequency)
{
    platform_play_sample(DAT_MOVE_SOUND, volume, SOUND_PAN_CENTRE, frequency);
}

// Sum of the vertical offsets of a column: 0 when nothing in it is between
// two cells (or when opposite offsets cancel).
static int column_offset_sum(int c)
{
    int sum = 0;
    for (int r = 0; r < BOARD_ROWS; r++)
        sum += board_offset[c][r];
    return sum;
}

// Whether column c may rotate up: a free, still top cell, nothing between
// cells, and something in cells 7 and 8.
static bool column_can_rotate_up(int c)
{
    return board_color[c][MIDDLE_ROW + 1] != CELL_EMPTY
        && column_offset_sum(c) == 0
        && board_color[c][0] == CELL_EMPTY
        && board_offset[c][0] == 0
        && board_color[c][MIDDLE_ROW] != CELL_EMPTY;
}

// The mirror image: a free, still bottom cell and something in cells 6, 7.
static bool column_can_rotate_down(int c)
{
    return board_color[c][MIDDLE_ROW - 1] != CELL_EMPTY
        && column_offset_sum(c) == 0
        && board_color[c][BOARD_ROWS - 1] == CELL_EMPTY
        && board_offset[c][BOARD_ROWS - 1] == 0
        && board_color[c][MIDDLE_ROW] != CELL_EMPTY;
}

// Reads the held keys and starts at most one move (the first test that
// passes wins); F12 sets level 19 at any time.
void read_game_keys(game_state &game)
{
    int c = game.cursor_col;
    if (platform_key_held(KEY_RIGHT) && game.cursor_col < BOARD_COLS - 1 && game.action == ACTION_NONE) {
        game.action = ACTION_RIGHT;
        play_move_click(SLIDE_CLICK_VOLUME, SLIDE_CLICK_PITCH);
    }
    if (platform_key_held(KEY_LEFT) && game.cursor_col > 0 && game.action == ACTION_NONE) {
        game.action = ACTION_LEFT;
        play_move_click(SLIDE_CLICK_VOLUME, SLIDE_CLICK_PITCH);
    }
    if (platform_key_held(KEY_UP) && game.action == ACTION_NONE && column_can_rotate_up(c)) {
        game.action = ACTION_UP;
        play_move_click(ROTATE_CLICK_VOLUME, COLUMN_CLICK_PITCH);
    }
    if (platform_key_held(KEY_DOWN) && game.action == ACTION_NONE && column_can_rotate_down(c)) {
        game.action = ACTION_DOWN;
        play_move_click(ROTATE_CLICK_VOLUME, COLUMN_CLICK_PITCH);
    }
    if (platform_key_held(KEY_SPACE) && game.action == ACTION_NONE) {
        game.action = ACTION_ROW;
        play_move_click(ROTATE_CLICK_VOLUME, ROW_CLICK_PITCH);
    }
    // Up or Down on a column that cannot rotate: a knock of its own, once
    // a press, so the player hears why nothing moves.
    bool refused = game.action == ACTION_NONE
        && ((platform_key_held(KEY_UP) && !column_can_rotate_up(c))
            || (platform_key_held(KEY_DOWN) && !column_can_rotate_down(c)));
    if (refused && !game.refused_key_held)
        platform_play_event_sound(EVENT_REFUSED, REFUSED_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
    game.refused_key_held = refused ? 1 : 0;
    if (platform_key_held(KEY_F12)) {
        if (game.level != F12_LEVEL)
            platform_play_event_sound(EVENT_LEVEL_UP, LEVEL_UP_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
        game.level = F12_LEVEL;
    }
}

// Esc ends the game, even in the middle of a move.
void check_escape(game_state &game)
{
    if (platform_key_held(KEY_ESC))
        game.running = 0;
}

// A marker claims a cell for the ball falling into it from the cell above,
// which exists only in rows 1 to 7. A rotation that carries a marker to
// the top row or into the lower half carries it away from any such ball;
// left there it would keep the supply off an end cell or stop the balls
// below it for good, so it becomes an empty cell.
static void drop_stray_markers(int c)
{
    if (board_color[c][0] == CELL_RESERVED)
        board_color[c][0] = CELL_EMPTY;
    for (int r = MIDDLE_ROW + 1; r < BOARD_ROWS; r++)
        if (board_color[c][r] == CELL_RESERVED)
            board_color[c][r] = CELL_EMPTY;
}

// Column c one cell up: the top cell goes to the bottom, with its offset.
static void rotate_column_up(int c)
{
    int color = board_color[c][0];
    int offset = board_offset[c][0];
    for (int r = 0; r < BOARD_ROWS - 1; r++) {
        board_color[c][r] = board_color[c][r + 1];
        board_offset[c][r] = board_offset[c][r + 1];
    }
    board_color[c][BOARD_ROWS - 1] = color;
    board_offset[c][BOARD_ROWS - 1] = offset;
    drop_stray_markers(c);
}

// Column c one cell down: the bottom cell goes to the top.
static void rotate_column_down(int c)
{
    int color = board_color[c][BOARD_ROWS - 1];
    int offset = board_offset[c][BOARD_ROWS - 1];
    for (int r = BOARD_ROWS - 1; r > 0; r--) {
        board_color[c][r] = board_color[c][r - 1];
        board_offset[c][r] = board_offset[c][r - 1];
    }
    board_color[c][0] = color;
    board_offset[c][0] = offset;
    drop_stray_markers(c);
}

// The middle row one cell right, colours only; the rightmost comes round
// to column 0.
static void rotate_middle_row_right()
{
    int color = board_color[BOARD_COLS - 1][MIDDLE_ROW];
    for (int c = BOARD_COLS - 1; c > 0; c--)
        board_color[c][MIDDLE_ROW] = board_color[c - 1][MIDDLE_ROW];
    board_color[0][MIDDLE_ROW] = color;
}

// One frame of the running move; on its 20th frame the move ends and
// changes the board.
void advance_move(game_state &game)
{
    int c = game.cursor_col;
    switch (game.action) {
    case ACTION_RIGHT:
        game.cursor_shift += 1;
        if (game.cursor_shift >= MOVE_FRAMES) {
            game.cursor_shift = 0;
            game.cursor_col += 1;
            game.action = ACTION_NONE;
        }
        break;
    case ACTION_LEFT:
        game.cursor_shift -= 1;
        if (game.cursor_shift <= -MOVE_FRAMES) {
            game.cursor_shift = 0;
            game.cursor_col -= 1;
            game.action = ACTION_NONE;
        }
        break;
    case ACTION_UP:
        game.column_shift[c] -= 1;
        if (game.column_shift[c] <= -MOVE_FRAMES) {
            game.column_shift[c] = 0;
            game.action = ACTION_NONE;
            rotate_column_up(c);
        }
        break;
    case ACTION_DOWN:
        game.column_shift[c] += 1;
        if (game.column_shift[c] >= MOVE_FRAMES) {
            game.column_shift[c] = 0;
            game.action = ACTION_NONE;
            rotate_column_down(c);
        }
        break;
    case ACTION_ROW:
        game.row_shift += 1;
        if (game.row_shift >= MOVE_FRAMES) {
            game.row_shift = 0;
            game.action = ACTION_NONE;
            rotate_middle_row_right();
        }
        break;
    default:
        break;
    }
}
