// The end of the program: the release of everything, the quit item's way
// out with its farewell text, and the way out for a close request or an
// ending signal reported by a wait.
#pragma once

// How long the music and the effects take to die away when the program
// is left (the quit item, the close button, the end after a game).
enum { LEAVING_FADE_MS = 250 };

// Releases the game data, the sound and the library.
void release_everything();

// Releases everything, prints the farewell text and ends the process with
// status 1: the menu's quit item.
[[noreturn]] void quit_program();

// Ends the program when a wait of the platform reported an end request:
// the window's close button the way the quit item does, an ending signal
// with status 128 + its number, quietly. Returns when none came.
void end_if_asked(int request);
