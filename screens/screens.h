// Screens around the game: intro, credits, instructions and the main menu.
#pragma once

void show_intro();
void show_credits();
void show_instructions();
void run_menu();

// The menu's frame loop alone, for the tests: returns the item chosen.
int choose_menu_item();
