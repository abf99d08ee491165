// The pause and the music switch of a game: P or Pause (or a lost keyboard
// focus) stops the game where it is under a cover with "PAUSA" until P or
// Pause again; M switches the music off and on, in the menu too.
#pragma once

#include "game/game_state.h"

// The pause key as it is now, and no focus loss pending: called at the
// start of a game.
void reset_pause_keys();

// Frame step after the Esc test: reads the keys typed since the last
// frame; M switches the music, P or Pause (or a lost focus) pauses the
// game and returns when the pause ends.
void check_pause(game_state &game);

// The pause itself: nothing of the game moves, the music stops, the board
// is covered. Ends on P or Pause, or on Esc, which ends the game.
void run_pause(game_state &game);

// The music off when it was on, on when it was off.
void switch_music();

// Whether the typed key with this scancode (as platform_read_key gives it,
// shifted) is a fresh press of the M key: a key held down and repeated by
// the keyboard counts once.
bool music_key_typed(int scan);

// The picture of a pause, drawn over the board area of back_buffer.
void draw_pause_cover();
