// Drawing of the game screen: the backdrop, the board, the cursor and the
// score panel, all on back_buffer.
#include "game/game_draw.h"

#include <allegro.h>

#include "common/colors.h"
#include "common/data_index.h"
#include "common/globals.h"

enum {
    FRAME_X = BOARD_X - CELL_SIZE,          // the tiled frame around the board
    FRAME_Y = BOARD_Y - CELL_SIZE,
    FRAME_COLS = BOARD_COLS + 2,
    FRAME_ROWS = BOARD_ROWS + 2,
    SIDE_PANEL_X = 40,                      // the tiled panel at the left
    SIDE_PANEL_Y = 70,
    SIDE_PANEL_TILES = 8,
    CURSOR_RING_DX = 9,                     // ring centre from the cell's corner
    CURSOR_RING_DY = 10
};

// Draws the ball of the given colour with its top-left corner at (x, y).
static void draw_ball(int color, int x, int y)
{
    draw_sprite(back_buffer, data_bitmap(DAT_BALL_0 + color), x, y);
}

// Lays cols x rows backdrop tiles from (x, y), row by row.
static void draw_tiles(int x, int y, int cols, int rows)
{
    BITMAP *tile = data_bitmap(DAT_TILE);
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++)
            draw_sprite(back_buffer, tile, x + CELL_SIZE * i, y + CELL_SIZE * j);
}

// The still parts of the game screen: fill, left panel with the game's
// name and signature, and the frame around the board.
void draw_game_backdrop()
{
    clear_to_color(back_buffer, COLOR_GAME_FILL);
    draw_tiles(SIDE_PANEL_X, SIDE_PANEL_Y, SIDE_PANEL_TILES, SIDE_PANEL_TILES);
    textout_ex(back_buffer, data_font(), "Zentova", 95, 80, COLOR_TEXT, -1);
    textout_ex(back_buffer, data_font(), "EZT", 105, 210, COLOR_TEXT, -1);
    draw_tiles(FRAME_X, FRAME_Y, FRAME_COLS, FRAME_ROWS);
}

// The score panel of a game that has not started yet.
void draw_start_panel()
{
    int x = SCORE_PANEL_X, y = SCORE_PANEL_Y;
    textout_ex(back_buffer, data_font(), "Pontos : 0", x, y, COLOR_TEXT, -1);
    textout_ex(back_buffer, data_font(), "Bolas  : 0", x, y + SCORE_LINE_STEP, COLOR_TEXT, -1);
    textout_ex(back_buffer, data_font(), "Nivel   : 1", x, y + 2 * SCORE_LINE_STEP, COLOR_TEXT, -1);
}

// Every ball at the resting position of its cell: the first picture.
void draw_resting_balls()
{
    for (int r = 0; r < BOARD_ROWS; r++)
        for (int c = 0; c < BOARD_COLS; c++)
            if (board_color[c][r] >= 0)
                draw_ball(board_color[c][r], BOARD_X + CELL_SIZE * c, BOARD_Y + CELL_SIZE * r);
}

// The balls of the board with their offsets and the shifts of the running
// move. A moving ball follows its offset, a ball at rest its column's
// shift; the middle row follows the row shift, and its rightmost ball also
// shows one cell left of column 0 so that it can slide in from there.
void draw_board(const game_state &game)
{
    for (int r = 0; r < BOARD_ROWS; r++) {
        if (r == MIDDLE_ROW)
            continue;
        for (int c = 0; c < BOARD_COLS; c++) {
            int color = board_color[c][r];
            if (color < 0)
                continue;
            int offset = board_offset[c][r];
            int dy = offset == 0 ? game.column_shift[c] : offset;
            draw_ball(color, BOARD_X + CELL_SIZE * c, BOARD_Y + CELL_SIZE * r + dy);
        }
    }

    int middle_y = MIDDLE_ROW_Y;
    for (int c = 0; c < BOARD_COLS; c++) {
        int color = board_color[c][MIDDLE_ROW];
        if (color >= 0)
            draw_ball(color, BOARD_X + CELL_SIZE * c + game.row_shift, middle_y + game.column_shift[c]);
    }

    int last = board_color[BOARD_COLS - 1][MIDDLE_ROW];
    if (last >= 0)
        draw_ball(last, BOARD_X - CELL_SIZE + game.row_shift, middle_y + game.column_shift[BOARD_COLS - 1]);
}

// The guide lines above and below the middle row and the two-pixel ring
// over the cursor's middle cell.
void draw_cursor(int col, int shift)
{
    int left = FRAME_X, right = FRAME_X + CELL_SIZE * FRAME_COLS;
    line(back_buffer, left, MIDDLE_ROW_Y, right, MIDDLE_ROW_Y, COLOR_TEXT);
    line(back_buffer, left, MIDDLE_ROW_Y + CELL_SIZE, right, MIDDLE_ROW_Y + CELL_SIZE, COLOR_TEXT);
    int x = BOARD_X + CELL_SIZE * col + CURSOR_RING_DX + shift;
    int y = MIDDLE_ROW_Y + CURSOR_RING_DY;
    circle(back_buffer, x, y, 8, COLOR_OUTLINE);
    circle(back_buffer, x, y, 9, COLOR_OUTLINE);
}

// Restores the score panel from the backdrop and prints points, balls and
// level.
void draw_score_panel(const game_state &game)
{
    int x = SCORE_PANEL_X, y = SCORE_PANEL_Y;
    blit(background, back_buffer, x, y, x, y, SCORE_PANEL_W, SCORE_PANEL_H);
    textprintf_ex(back_buffer, data_font(), x, y, COLOR_TEXT, -1, "Pontos : %d", game.score);
    textprintf_ex(back_buffer, data_font(), x, y + SCORE_LINE_STEP, COLOR_TEXT, -1, "Bolas  : %d",
                  game.balls_cleared);
    textprintf_ex(back_buffer, data_font(), x, y + 2 * SCORE_LINE_STEP, COLOR_TEXT, -1, "Nivel   : %d",
                  game.level);
}
