// The pause and the music switch. A pause runs frames of its own, paced
// like the game's, in which only the keys are read: every counter, timer,
// move and ball of the game stays as it was, so the game goes on after it
// exactly as if it had never stopped.
#include "game/pause.h"

#include <allegro.h>

#include "common/colors.h"
#include "common/data_index.h"
#include "common/globals.h"
#include "common/text.h"
#include "platform/ending.h"
#include "platform/platform.h"

enum {
    PAUSE_TITLE_Y = 190,        // "PAUSA", and the key lines below it
    PAUSE_KEYS_Y = 240,
    PAUSE_LINE_STEP = 20
};

static const char *const PAUSE_KEY_LINES[] = { "P: continuar", "M: musica", "Esc: terminar" };

// A key that switches something: a press counts once, however long the
// key is held and repeated. A press too short for the held state to show
// between two frames still counts, from the key buffer.
struct switch_key {
    int scancode;
    bool released;      // seen up since the press that last counted
};

static switch_key p_key = { KEY_P, true };
static switch_key m_key = { KEY_M, true };

// The Pause key does not repeat and is never seen released by the
// library: its first press shows it held, the next one released, and so
// on. Each change is one press.
static bool pause_key_down = false;

// Notes whether the key is up now.
static void watch_switch_key(switch_key &k)
{
    if (!platform_key_held(k.scancode))
        k.released = true;
}

// Whether a typed key with scancode scan is a fresh press of k.
static bool switch_key_typed(switch_key &k, int scan)
{
    if (scan != k.scancode || !k.released)
        return false;
    k.released = false;
    return true;
}

bool music_key_typed(int scan)
{
    watch_switch_key(m_key);
    return switch_key_typed(m_key, scan);
}

void switch_music()
{
    platform_set_music_muted(!platform_music_muted());
}

void reset_pause_keys()
{
    pause_key_down = platform_key_held(KEY_PAUSE);
    platform_focus_lost();
}

// Reads what was typed since the last frame and whether the Pause key
// changed; switches the music on M. True when P or Pause was pressed. The
// library lets go of every held key when the focus goes, which is no press
// of Pause; the focus loss itself is reported in *focus_lost.
static bool read_pause_keys(bool *focus_lost)
{
    bool pressed = false;
    watch_switch_key(p_key);
    watch_switch_key(m_key);
    while (int typed = platform_read_key()) {
        int scan = typed >> 8;
        if (switch_key_typed(p_key, scan))
            pressed = true;
        if (switch_key_typed(m_key, scan))
            switch_music();
    }
    bool down = platform_key_held(KEY_PAUSE);
    *focus_lost = platform_focus_lost();
    if (down != pause_key_down && !(*focus_lost && !down))
        pressed = true;
    pause_key_down = down;
    return pressed;
}

void draw_pause_cover()
{
    BITMAP *tile = data_bitmap(DAT_TILE);
    rectfill(back_buffer, BOARD_X, BOARD_Y, BOARD_X + BOARD_W - 1, BOARD_Y + BOARD_H - 1, COLOR_GAME_FILL);
    for (int r = 0; r < BOARD_ROWS; r++)
        for (int c = 0; c < BOARD_COLS; c++)
            draw_sprite(back_buffer, tile, BOARD_X + CELL_SIZE * c, BOARD_Y + CELL_SIZE * r);
    draw_centered_text("PAUSA", PAUSE_TITLE_Y, TEXT_OUTLINED);
    int y = PAUSE_KEYS_Y;
    for (const char *line : PAUSE_KEY_LINES) {
        draw_centered_text(line, y, TEXT_OUTLINED);
        y += PAUSE_LINE_STEP;
    }
}

// The board area of back_buffer covered and shown. The next frame of the
// game composes that area afresh, so nothing needs to be put back.
static void show_pause_cover()
{
    draw_pause_cover();
    blit(back_buffer, screen, BOARD_X, BOARD_Y, BOARD_X, BOARD_Y, BOARD_W, BOARD_H);
}

void run_pause(game_state &game)
{
    platform_pause_music();
    show_pause_cover();
    for (;;) {
        end_if_asked(platform_wait_frame());
        bool focus_lost;
        if (read_pause_keys(&focus_lost))
            break;
        if (platform_key_held(KEY_ESC)) {
            game.running = 0;
            break;
        }
    }
    platform_resume_music();
    platform_start_frames();
}

void check_pause(game_state &game)
{
    if (!game.running)
        return;
    bool focus_lost;
    bool pressed = read_pause_keys(&focus_lost);
    if (pressed || focus_lost)
        run_pause(game);
}
