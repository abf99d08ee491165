// The end of the program: shutdown, the quit item's way out with its
// farewell text, and the way out for a signal that ends the game.
#include "platform/ending.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>

#include "common/globals.h"
#include "platform/platform.h"

// The farewell text in code page 850 (o tilde E4, i acute A1, u acute A3),
// lines broken by LF CR. The game has no mail address or home page, so
// those lines end after their colon; "EZT" is Equipe Zentova.
static const char FAREWELL_TEXT[] =
    "\n\r Sugest" "\xE4" "es, Cr" "\xA1" "ticas, D" "\xA3" "vidas? "
    "\n\r Mande um e-mail para : "
    "\n\r Home Page : "
    "\n\r\n\r by EZT "
    "\n\r\n\r";

void release_everything()
{
    unload_datafile(game_data);
    game_data = nullptr;
    remove_sound();
    allegro_exit();
}

void quit_program()
{
    release_everything();
    fwrite(FAREWELL_TEXT, 1, sizeof FAREWELL_TEXT - 1, stdout);
    fflush(stdout);
    exit(1);
}

// The way out for a signal: released like the end of a game, no text.
[[noreturn]] static void end_on_signal(int signal_number)
{
    release_everything();
    exit(128 + signal_number);
}

void end_if_asked(int request)
{
    if (request == END_CLOSE) {
        platform_fade_out_sound(LEAVING_FADE_MS);
        quit_program();
    }
    if (request > 0)
        end_on_signal(request);
}
