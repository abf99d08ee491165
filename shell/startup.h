// The steps of start-up that main() runs in order (the release at the
// end is platform/ending.h).
#pragma once

// Prints "zentova: " and the text on standard error and ends the process
// with status 1. For start-up failures, before the front end runs.
[[noreturn]] void fail_startup(const char *text);

// Opens on /dev/null any of descriptors 0, 1 and 2 that is closed, so
// that no message can go into a file or connection opened later. First.
void open_standard_streams();

// Starts the watch on the ending signals and on the display (see
// platform_hold_signals); a watch that cannot start ends the program with
// one line. Before anything of the library.
void watch_signals();

// Starts the library, the keyboard and the timer; no display ends the
// program with a message.
void start_library();

// Sets the 640 x 480 x 8 graphics mode and titles the window; a mode that
// cannot be set ends the program with the library's reason.
void open_game_screen();

// Checks data.dat, loads it into game_data and checks the objects the game
// reads; anything wrong ends the program with a message naming the file.
void load_game_data();

// Creates back_buffer, background and background_save.
void create_work_bitmaps();

// Every step of start-up after the command line, in order: the 640 x 480
// x 8 screen, the watch on the signals, the library's configuration, the
// library, the screen, the sound, data.dat and the work bitmaps. The game
// and the pacing benchmark start through here.
void start_game();
