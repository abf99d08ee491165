// One game: set-up, the frame loop, drawing and the closing slide-out.
#pragma once

#include "game/game_state.h"

void play_game();

// The pieces of play_game, for the tests to run frame by frame.
void begin_game(game_state &game);      // set-up up to the first frame
void run_game_frame(game_state &game);  // one frame, every step in order
void slide_out();

void flash_go();
void draw_board(const game_state &game);
void draw_cursor(int col, int shift);
void draw_score_panel(const game_state &game);

// The still parts of the set-up picture.
void draw_game_backdrop();
void draw_start_panel();
void draw_resting_balls();
