// Screens around the game: intro, credits, instructions and the main menu.
#pragma once

void show_intro();
void show_credits();
void show_instructions();
void run_menu();

// The menu's frame loop alone, for the tests: returns the item chosen.
int choose_menu_item();

// The information screens' pieces, which the records screens share: the
// title line, a fresh page with the panel at (15, panel_y), and showing it
// until a key.
extern const char *TITLE_LINE;
void begin_info_screen(int panel_y);
void present_info_screen();

// VER RECORDES: the table, until a key.
void show_records();

// After a game: a score that makes the table asks for the name, stores
// it and shows the table with its line marked; any other goes on at once.
void offer_record(int points, int balls, int level);

// The name entry alone, for the tests: fills name (13 bytes) as typed.
void enter_record_name(int points, char *name);
