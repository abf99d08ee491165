// What the screens should look like, composed from the build's own
// data.dat (palette, font, pictures) with the real library, and compared
// with screenshots of the running game.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "common/data_index.h"

// The build's data.dat, loaded once, and its palette as screen colours.
DATAFILE *art();
BITMAP *art_bitmap(int index);
FONT *art_font();
uint32_t screen_rgb(int palette_index);

// A rectangle by its top-left corner and size.
struct screen_area {
    int x, y, w, h;
};

// A fresh 640 x 480 page filled with colour.
BITMAP *new_page(int color);

// x that centres text on the 640-pixel screen.
int centred_x(const char *text);

// Text with the transparent background; style 1 or 2 first draws the
// outline in COLOR_OUTLINE or COLOR_OUTLINE_GO at the eight neighbours.
void page_text(BITMAP *page, const char *text, int x, int y, int outline_color);
void page_centred(BITMAP *page, const char *text, int y, int style);

// Pixels of shot inside area (whole screen when w is 0) that differ from
// the page, leaving out the skipped rectangles.
int count_mismatches(const screenshot &shot, BITMAP *page, screen_area area = { 0, 0, 0, 0 },
                     const std::vector<screen_area> &skip = {});

// Fraction of the sprite's visible (non-zero) pixels that shot shows in
// their palette colour when the sprite sits at (x, y).
double sprite_match(const screenshot &shot, BITMAP *sprite, int x, int y);

// The largest colour channel in the shot: near 0 when the screen is black.
int brightest_channel(const screenshot &shot);

// The expected pages of the front end.
BITMAP *intro_page();
BITMAP *menu_page(int selection);
BITMAP *credits_page();
BITMAP *instructions_page();

// Which menu item the shot shows selected (brackets around it and the rest
// of the menu exact), or 0 when the shot is not the menu.
int menu_selection_shown(const screenshot &shot);

// Holds Enter until the menu is left (the menu reads Enter held, so a short
// press can fall between two frames of a game held back by a loaded
// machine); false when the menu is still shown after seconds.
bool confirm_menu(const x_server &x, double seconds = 10);

// Starts the program with ALSA's default device recorded into the raw
// file (44.1 kHz stereo, as the library plays) and waits for its menu.
::testing::AssertionResult start_recorded_to_menu(program_run &run, const x_server &x, const std::string &raw,
                                                  const std::string &sound_lines);

// Leftmost x of the left bracket's outline pixels for the selection, or -1.
int left_bracket_x(const screenshot &shot, int selection);

// The start text of a game drawn alone on an empty page, and how much of it
// the shot shows.
double go_text_match(const screenshot &shot);

// Waits for a game's start text to appear, then for it to stay hidden for
// longer than one flash: the frame loop has begun. Each failure is reported
// with its own message; each of the two waits has seconds.
::testing::AssertionResult wait_for_frame_loop(const x_server &x, double seconds = 10);

// Playing time in seconds of a piece of music in data.dat, from its notes
// and tempo changes.
double midi_seconds(int index);

// The farewell text of the quit item, byte for byte.
std::string farewell_bytes();

// One row of the records table as the screen shows it.
struct shown_record {
    int points, balls, level;
    std::string date;           // YYYY-MM-DD, as the file holds it
    std::string name;
};

// The records table page: its rows, the row marked as the game just
// played (-1: none), and the note that the record was not stored.
BITMAP *records_page(const std::vector<shown_record> &rows, int marked = -1, bool not_stored = false);

// The name entry of a new record, with the name typed so far and the
// blinking cursor shown or hidden.
BITMAP *name_entry_page(int points, const std::string &name, bool cursor_shown);

// Today's date as the game writes it, YYYY-MM-DD.
std::string today_date();

// From the frame loop of the first game: Down, Space, Up, Right, Down,
// each pressed until the game is seen to move and then awaited to its
// end, make a run of four (10 points, 4 balls). seconds for each move.
::testing::AssertionResult make_first_match(const x_server &x, double seconds = 20);
