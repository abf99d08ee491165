// The records: the table screen (from the menu, and after a game that made
// it) and the name entry of a new record.
#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "common/colors.h"
#include "common/data_index.h"
#include "common/globals.h"
#include "common/records.h"
#include "common/text.h"
#include "platform/ending.h"
#include "platform/platform.h"
#include "platform/records_file.h"
#include "screens/records_layout.h"
#include "screens/screens.h"

// text with its right edge at x; outlined for the new line.
static void draw_right(const char *text, int x, int y, bool outlined)
{
    int left = x - text_length(data_font(), text);
    if (outlined)
        draw_outlined_text(text, left, y);
    else
        textout_ex(back_buffer, data_font(), text, left, y, COLOR_TEXT, -1);
}

static void draw_left(const char *text, int x, int y, bool outlined)
{
    if (outlined)
        draw_outlined_text(text, x, y);
    else
        textout_ex(back_buffer, data_font(), text, x, y, COLOR_TEXT, -1);
}

// One row of the table; the date as the players read it, DD/MM/YYYY.
static void draw_record_row(const record &r, int row, bool marked)
{
    int y = RECORDS_FIRST_ROW_Y + RECORDS_ROW_STEP * row;
    char text[32];
    if (marked)
        textout_ex(back_buffer, data_font(), ">>", RECORDS_MARK_X, y, COLOR_OUTLINE, -1);
    snprintf(text, sizeof text, "%d.", row + 1);
    draw_right(text, RECORDS_RANK_RIGHT, y, marked);
    draw_left(r.name, RECORDS_NAME_X, y, marked);
    snprintf(text, sizeof text, "%d", r.points);
    draw_right(text, RECORDS_POINTS_RIGHT, y, marked);
    snprintf(text, sizeof text, "%d", r.balls);
    draw_right(text, RECORDS_BALLS_RIGHT, y, marked);
    snprintf(text, sizeof text, "%d", r.level);
    draw_right(text, RECORDS_LEVEL_RIGHT, y, marked);
    snprintf(text, sizeof text, "%.2s/%.2s/%.4s", r.date + 8, r.date + 5, r.date);
    draw_left(text, RECORDS_DATE_X, y, marked);
}

// The table, like the information screens: faded in, until a key, faded
// out. marked is the row of the game just played (-1: none); not_stored
// says that its record could not be written.
static void show_records_table(const records_table &table, int marked, bool not_stored)
{
    begin_info_screen(RECORDS_PANEL_Y);
    draw_centered_text(TITLE_LINE, 10, TEXT_OUTLINED);
    draw_centered_text("RECORDES", RECORDS_HEADING_Y, TEXT_OUTLINED);
    if (table.count == 0) {
        draw_centered_text("Nenhum recorde ainda", RECORDS_EMPTY_Y, TEXT_PLAIN);
    } else {
        draw_left("Nome", RECORDS_NAME_X, RECORDS_HEADER_Y, true);
        draw_right("Pontos", RECORDS_POINTS_RIGHT, RECORDS_HEADER_Y, true);
        draw_right("Bolas", RECORDS_BALLS_RIGHT, RECORDS_HEADER_Y, true);
        draw_right("Nivel", RECORDS_LEVEL_RIGHT, RECORDS_HEADER_Y, true);
        draw_left("Data", RECORDS_DATE_X, RECORDS_HEADER_Y, true);
        for (int i = 0; i < table.count; i++)
            draw_record_row(table.rows[i], i, i == marked);
    }
    if (not_stored)
        draw_centered_text("Recorde nao gravado", RECORDS_NOTE_Y, TEXT_OUTLINED);
    present_info_screen();
}

void show_records()
{
    records_table table;
    read_records(table);
    show_records_table(table, -1, false);
}

// The typed name and the cursor after it, which blinks.
static void draw_name_box(const char *name, int frame)
{
    rectfill(back_buffer, ENTRY_BOX_LEFT, ENTRY_BOX_TOP, ENTRY_BOX_RIGHT, ENTRY_BOX_BOTTOM, COLOR_PAPER);
    int x = centered_text_x(name);
    textout_ex(back_buffer, data_font(), name, x, ENTRY_NAME_Y, COLOR_TEXT, -1);
    if (frame / ENTRY_BLINK_FRAMES % 2 == 0) {
        int left = x + text_length(data_font(), name) + ENTRY_CURSOR_GAP;
        int top = ENTRY_NAME_Y + ENTRY_CURSOR_DROP;
        rectfill(back_buffer, left, top, left + ENTRY_CURSOR_W - 1, top + ENTRY_CURSOR_H - 1, COLOR_OUTLINE);
    }
}

void enter_record_name(int points, char *name)
{
    int len = 0;
    name[0] = 0;
    end_if_asked(platform_fade_out(FADE_AT_ONCE));
    clear_to_color(back_buffer, COLOR_PAPER);
    draw_sprite(back_buffer, data_bitmap(DAT_PANEL_PICTURE), 15, ENTRY_PANEL_Y);
    draw_centered_text(TITLE_LINE, 10, TEXT_OUTLINED);
    draw_centered_text("NOVO RECORDE!", ENTRY_HEADING_Y, TEXT_OUTLINED);
    char line[32];
    snprintf(line, sizeof line, "%d pontos", points);
    draw_centered_text(line, ENTRY_POINTS_Y, TEXT_PLAIN);
    draw_centered_text("Seu nome:", ENTRY_PROMPT_Y, TEXT_OUTLINED);
    draw_name_box(name, 0);
    blit(back_buffer, screen, 0, 0, 0, 0, screen_w, screen_h);
    end_if_asked(platform_fade_in(data_palette(), FADE_SLOWEST));
    platform_clear_keys();

    // Letters, digits and space up to twelve, Backspace, Enter; any other
    // key does nothing. Keys come from the buffer, so none typed fast is
    // lost.
    platform_start_frames();
    for (int frame = 1;; frame++) {
        int k = platform_read_key();
        int scan = k >> 8, c = k & 0xff;
        if (scan == KEY_ENTER || scan == KEY_ENTER_PAD)
            break;
        if (scan == KEY_BACKSPACE && len > 0)
            name[--len] = 0;
        else if (k && scan != KEY_BACKSPACE && record_name_char(c) && len < RECORD_NAME_MAX) {
            name[len++] = (char)c;
            name[len] = 0;
        }
        draw_name_box(name, frame);
        end_if_asked(platform_wait_frame());
        blit(back_buffer, screen, ENTRY_BOX_LEFT, ENTRY_BOX_TOP, ENTRY_BOX_LEFT, ENTRY_BOX_TOP,
             ENTRY_BOX_RIGHT - ENTRY_BOX_LEFT + 1, ENTRY_BOX_BOTTOM - ENTRY_BOX_TOP + 1);
    }
    // The table's screen fades this one out.
}

void offer_record(int points, int balls, int level)
{
    if (points <= 0)
        return;
    records_table table;
    read_records(table);
    if (record_rank(table, points) < 0)
        return;
    char name[RECORD_NAME_MAX + 1];
    enter_record_name(points, name);
    bool stored;
    int row = store_record(table, points, balls, level, name, &stored);
    show_records_table(table, row, !stored);
}
