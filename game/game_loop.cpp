// One game: the set-up with its flashing start text, the frame loop and
// the slide-out at the end.
#include "game/game_loop.h"

#include <allegro.h>

#include "common/data_index.h"
#include "game/game_draw.h"
#include "game/game_music.h"
#include "common/globals.h"
#include "common/random.h"
#include "common/text.h"
#include "game/moves.h"
#include "game/pause.h"
#include "game/rules.h"
#include "platform/ending.h"
#include "platform/platform.h"

// The start text and the box of the screen that its flashes show and hide.
enum {
    GO_TEXT_Y = 230,
    GO_BOX_X = 180,
    GO_BOX_Y = 200,
    GO_BOX_W = 200,
    GO_BOX_H = 50,
    GO_FLASHES = 6,
    GO_FLASH_MS = 250,          // each phase, hidden and shown
    SLIDE_OUT_STEP = 2,         // pixels a frame
    GAME_START_VOLUME = 190,
    GAME_END_VOLUME = 220
};

// Flashes "** VAI!!! **" six times over the finished first picture, using
// background as the copy without the text. Ends with the text shown.
static void flash_go()
{
    blit(back_buffer, background, 0, 0, 0, 0, screen_w, screen_h);
    draw_centered_text("** VAI!!! **", GO_TEXT_Y, TEXT_OUTLINED_GO);
    for (int i = 0; i < GO_FLASHES; i++) {
        blit(background, screen, GO_BOX_X, GO_BOX_Y, GO_BOX_X, GO_BOX_Y, GO_BOX_W, GO_BOX_H);
        end_if_asked(platform_rest(GO_FLASH_MS));
        blit(back_buffer, screen, GO_BOX_X, GO_BOX_Y, GO_BOX_X, GO_BOX_Y, GO_BOX_W, GO_BOX_H);
        if (i == 0)     // the text's first appearance
            platform_play_event_sound(EVENT_GAME_START, GAME_START_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
        end_if_asked(platform_rest(GO_FLASH_MS));
    }
}

// Everything up to the first frame: the starting board, the game screen
// faded in, the start flashes and the game music.
void begin_game(game_state &game)
{
    init_game_state(game);
    reset_board();

    end_if_asked(platform_fade_out(FADE_AT_ONCE));
    draw_game_backdrop();
    blit(back_buffer, background, 0, 0, 0, 0, screen_w, screen_h);
    draw_start_panel();
    draw_resting_balls();
    draw_cursor(game.cursor_col, game.cursor_shift);
    blit(back_buffer, screen, 0, 0, 0, 0, screen_w, screen_h);
    blit(background, background_save, 0, 0, 0, 0, screen_w, screen_h);
    end_if_asked(platform_fade_in(data_palette(), FADE_SLOWEST));

    flash_go();
    blit(background_save, background, 0, 0, 0, 0, screen_w, screen_h);

    // One piece of game music to choose from; the draw still counts.
    int music = random_next() % 1;
    platform_play_midi(DAT_GAME_MUSIC + music, -1);

    game.spawn_timer = 0;
    reset_pause_keys();
    platform_start_frames();
}

// Counts the frame for the ball supply; the timer wraps from
// SPAWN_TIMER_MAX to 0.
static void count_spawn_frame(game_state &game)
{
    game.spawn_timer += 1;
    if (game.spawn_timer > SPAWN_TIMER_MAX)
        game.spawn_timer = 0;
}

// Puts the clean backdrop back under the board area.
static void restore_board_area()
{
    blit(background, back_buffer, BOARD_X, BOARD_Y, BOARD_X, BOARD_Y, BOARD_W, BOARD_H);
}

// Waits for the frame and shows the board area and the score panel.
static void present_frame()
{
    end_if_asked(platform_wait_frame());
    blit(back_buffer, screen, BOARD_X, BOARD_Y, BOARD_X, BOARD_Y, BOARD_W, BOARD_H);
    blit(back_buffer, screen, SCORE_PANEL_X, SCORE_PANEL_Y, SCORE_PANEL_X, SCORE_PANEL_Y,
         SCORE_PANEL_W, SCORE_PANEL_H);
}

// One frame of the game, every step in its order.
void run_game_frame(game_state &game)
{
    count_spawn_frame(game);
    raise_level(game);
    step_fanfare(game);
    supply_ball(game);
    restore_board_area();
    settle_balls();
    check_middle_row(game);
    draw_board(game);
    draw_cursor(game.cursor_col, game.cursor_shift);
    draw_score_panel(game);
    present_frame();
    check_full_board(game);
    read_game_keys(game);
    check_escape(game);
    check_pause(game);
    advance_move(game);
    follow_game_music(game);
}

// Slides the last picture down off the screen, 2 pixels a frame, and
// leaves the screen cleared.
void slide_out()
{
    for (int i = 0; i <= screen_h; i += SLIDE_OUT_STEP) {
        clear_bitmap(background);
        blit(back_buffer, background, 0, 0, 0, i, screen_w, screen_h - i);
        end_if_asked(platform_wait_frame());
        blit(background, screen, 0, 0, 0, 0, screen_w, screen_h);
    }
    clear_bitmap(screen);
    platform_clear_keys();
}

// Plays one game, from its set-up to Esc (or a full board) and the
// slide-out. The game music goes on playing afterwards.
game_state play_game()
{
    game_state game;
    begin_game(game);
    while (game.running)
        run_game_frame(game);
    platform_play_event_sound(EVENT_GAME_END, GAME_END_VOLUME, SOUND_PAN_CENTRE, SOUND_PITCH_NORMAL);
    end_game_music(game);
    slide_out();
    return game;
}
