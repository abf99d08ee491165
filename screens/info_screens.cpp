// The credits and instructions screens: paper, the panel picture, texts;
// each fades in, waits for a key and fades out.
#include <allegro.h>

#include "common/colors.h"
#include "common/data_index.h"
#include "common/globals.h"
#include "common/text.h"
#include "platform/ending.h"
#include "platform/platform.h"
#include "screens/screens.h"

// "EZT" is Equipe Zentova, the same signature the game screen carries.
const char *TITLE_LINE = "Zentova v1.0 - by EZT";

enum {
    INFO_PANEL_X = 15,
    CREDITS_PANEL_Y = 112,
    INSTRUCTIONS_PANEL_Y = 223
};

// Fades the screen out and starts a fresh page on back_buffer: paper and
// the panel picture at (15, panel_y).
void begin_info_screen(int panel_y)
{
    end_if_asked(platform_fade_out(FADE_SLOWEST));
    clear_to_color(back_buffer, COLOR_PAPER);
    draw_sprite(back_buffer, data_bitmap(DAT_PANEL_PICTURE), INFO_PANEL_X, panel_y);
}

// Shows the finished page, waits for a key pressed after the fade-in and
// fades out again, leaving the screen black.
void present_info_screen()
{
    blit(back_buffer, screen, 0, 0, 0, 0, screen_w, screen_h);
    end_if_asked(platform_fade_in(data_palette(), FADE_SLOWEST));
    platform_clear_keys();
    end_if_asked(platform_wait_key());
    end_if_asked(platform_fade_out(FADE_SLOWEST));
}

// The credits: who made the game and with what.
void show_credits()
{
    begin_info_screen(CREDITS_PANEL_Y);
    draw_centered_text(TITLE_LINE, 10, TEXT_OUTLINED);
    draw_centered_text("Desenvolvimento geral :", 45, TEXT_OUTLINED);
    draw_centered_text("Equipe Zentova", 60, TEXT_PLAIN);
    draw_centered_text("Agradecimentos :", 80, TEXT_OUTLINED);
    draw_centered_text("GNU C++ (g++ 12)", 95, TEXT_PLAIN);
    draw_centered_text("Allegro Game Library", 110, TEXT_PLAIN);
    draw_centered_text("Imagens geradas pelo proprio codigo do jogo", 125, TEXT_PLAIN);
    present_info_screen();
}

// The instructions: the keys, and the scoring table as four example rows
// of 4 to 7 equal balls.
void show_instructions()
{
    static const char *score_lines[4] = {
        "Alinhe 4 bolas de mesma cor e ganhe 10 pontos",
        "Alinhe 5 bolas de mesma cor e ganhe 15 pontos",
        "Alinhe 6 bolas de mesma cor e ganhe 25 pontos",
        "Alinhe 7 bolas de mesma cor e ganhe 100 pontos"
    };
    begin_info_screen(INSTRUCTIONS_PANEL_Y);
    draw_centered_text(TITLE_LINE, 10, TEXT_OUTLINED);
    draw_centered_text("Instrucoes Gerais do jogo", 30, TEXT_OUTLINED);
    for (int k = 0; k < 4; k++) {
        int y = 80 + 30 * k;
        for (int i = 0; i < 4 + k; i++)
            draw_sprite(back_buffer, data_bitmap(DAT_BALL_0 + 1 + k), 35 + 20 * i, y);
        textout_ex(back_buffer, data_font(), score_lines[k], 125 + 20 * k, y, COLOR_TEXT, -1);
    }
    textout_ex(back_buffer, data_font(), "Use as setas direita/esquerda para mover o cursor",
               80, 200, COLOR_TEXT, -1);
    textout_ex(back_buffer, data_font(),
               "as setas cima/baixo para rolar a coluna, e espaco para rolar a linha",
               80, 215, COLOR_TEXT, -1);
    present_info_screen();
}
