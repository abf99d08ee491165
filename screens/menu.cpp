// The main menu: five items, breathing brackets around the chosen one.
#include <allegro.h>

#include "common/colors.h"
#include "common/data_index.h"
#include "common/globals.h"
#include "common/text.h"
#include "game/game_loop.h"
#include "game/pause.h"
#include "platform/ending.h"
#include "platform/platform.h"
#include "screens/screens.h"

enum {
    MENU_START = 1,
    MENU_RECORDS = 2,
    MENU_CREDITS = 3,
    MENU_INSTRUCTIONS = 4,
    MENU_QUIT = 5,
    MENU_ITEMS = 5
};

static const char *menu_labels[MENU_ITEMS + 1] = {
    nullptr, "INICIAR", "VER RECORDES", "CREDITOS", "INSTRUCOES", "SAIR"
};

static const char *AUTHOR_NOTICE = "(c) 2026 Equipe Zentova";

enum {
    MENU_TOP = 240,             // the repainted area, and the labels below it
    MENU_LINE_STEP = 20,
    MENU_AREA_LEFT = 100,
    MENU_AREA_RIGHT = 550,
    MENU_AREA_BOTTOM = 400,
    BRACKET_LEFT_X = 245,       // "(((" ends here, ")))" starts at the right
    BRACKET_RIGHT_X = 380,
    PULSE_START = 5,            // the brackets' distance from their resting place
    PULSE_PERIOD = 10,          // frames: 5 drawing in, 5 moving out
    NOTICE_Y = 460,
    MENU_SETTLE_MS = 50,        // after the fade-in, before the first frame
    MENU_MOVE_VOLUME = 140,
    MENU_MOVE_DOWN_PITCH = 891, // a tone lower going down: A6 up, G6 down
    MENU_CONFIRM_VOLUME = 170
};

// y of the label of menu item number item.
static int menu_label_y(int item)
{
    return MENU_TOP + MENU_LINE_STEP * item;
}

// Draws the five labels, the selected one outlined.
static void draw_menu_labels(int selection)
{
    for (int item = 1; item <= MENU_ITEMS; item++) {
        const char *label = menu_labels[item];
        int x = centered_text_x(label);
        if (item == selection)
            draw_outlined_text(label, x, menu_label_y(item));
        else
            textout_ex(back_buffer, data_font(), label, x, menu_label_y(item), COLOR_TEXT, -1);
    }
}

// Fades in the menu's static picture: paper, panel, labels, the notice.
static void show_menu_screen()
{
    end_if_asked(platform_fade_out(FADE_AT_ONCE));
    clear_to_color(back_buffer, COLOR_PAPER);
    draw_sprite(back_buffer, data_bitmap(DAT_PANEL_PICTURE), 1, 1);
    draw_menu_labels(0);
    textout_ex(back_buffer, data_font(), AUTHOR_NOTICE, centered_text_x(AUTHOR_NOTICE), NOTICE_Y,
               COLOR_TEXT, -1);
    blit(back_buffer, screen, 0, 0, 0, 0, screen_w, screen_h);
    end_if_asked(platform_fade_in(data_palette(), FADE_SLOWEST));
    end_if_asked(platform_rest(MENU_SETTLE_MS));
}

// Runs the menu loop, one frame at a time, until Enter is held; returns the
// selected item. Arrows come from the key buffer, one per frame.
int choose_menu_item()
{
    int selection = 1;
    int pulse_tick = 0;
    int pulse = PULSE_START;
    platform_start_frames();
    for (;;) {
        pulse_tick++;
        if (pulse_tick == PULSE_PERIOD)
            pulse_tick = 0;
        if (pulse_tick < PULSE_PERIOD / 2)
            pulse--;
        else
            pulse++;

        rectfill(back_buffer, MENU_AREA_LEFT, MENU_TOP, MENU_AREA_RIGHT, MENU_AREA_BOTTOM, COLOR_PAPER);
        int y = menu_label_y(selection);
        textout_ex(back_buffer, data_font(), "(((", BRACKET_LEFT_X - pulse, y, COLOR_OUTLINE, -1);
        textout_ex(back_buffer, data_font(), ")))", BRACKET_RIGHT_X + pulse, y, COLOR_OUTLINE, -1);
        draw_menu_labels(selection);

        end_if_asked(platform_wait_frame());
        blit(back_buffer, screen, 0, 0, 0, 0, screen_w, screen_h);

        int scan = platform_read_key() >> 8;
        if (music_key_typed(scan))
            switch_music();
        int before = selection;
        if (scan == KEY_DOWN && selection < MENU_ITEMS)
            selection++;
        if (scan == KEY_UP && selection > 1)
            selection--;
        if (selection != before)
            platform_play_event_sound(EVENT_MENU_MOVE, MENU_MOVE_VOLUME, SOUND_PAN_CENTRE,
                                      selection > before ? (int)MENU_MOVE_DOWN_PITCH : (int)SOUND_PITCH_NORMAL);
        if (platform_key_held(KEY_ENTER)) {
            platform_play_event_sound(EVENT_MENU_CONFIRM, MENU_CONFIRM_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
            return selection;
        }
    }
}

// The menu: shown again after the credits, instructions and records items;
// returns after a game and its credits; the quit item ends the program.
void run_menu()
{
    int music_started = 0;
    for (;;) {
        show_menu_screen();
        if (!music_started) {
            platform_play_midi(DAT_MENU_MUSIC, 0);
            music_started = 1;
        }
        switch (choose_menu_item()) {
        case MENU_START:
            platform_stop_midi();
            {
                game_state game = play_game();
                offer_record(game.score, game.balls_cleared, game.level);
            }
            show_credits();
            return;
        case MENU_RECORDS:
            show_records();
            break;
        case MENU_CREDITS:
            show_credits();
            break;
        case MENU_INSTRUCTIONS:
            show_instructions();
            break;
        case MENU_QUIT:
            platform_fade_out_sound(LEAVING_FADE_MS);
            platform_stop_midi();
            quit_program();
        }
    }
}
