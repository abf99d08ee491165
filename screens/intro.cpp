// The intro: the title picture fades in, stays four seconds, fades out.
#include <allegro.h>

#include "common/platform.h"
#include "screens/screens.h"
#include "shell/data_index.h"
#include "shell/globals.h"

// Shows the intro picture once at start-up; no key skips it. Leaves the
// screen and background cleared and the game palette set.
void show_intro()
{
    platform_set_palette(data_palette());
    platform_fade_out(64);
    draw_sprite(screen, data_bitmap(DAT_SPLASH), 0, 0);
    platform_fade_in(data_palette(), 1);
    platform_rest(4000);
    platform_fade_out(1);
    clear_bitmap(screen);
    clear_bitmap(background);
    platform_fade_in(data_palette(), 64);
    platform_rest(100);
}
