// The intro: the title picture fades in, stays four seconds, fades out.
#include <allegro.h>

#include "common/data_index.h"
#include "common/globals.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/shell.h"

// Shows the intro picture once at start-up; no key skips it. Leaves the
// screen and background cleared and the game palette set.
void show_intro()
{
    platform_set_palette(data_palette());
    end_if_asked(platform_fade_out(64));
    draw_sprite(screen, data_bitmap(DAT_SPLASH), 0, 0);
    end_if_asked(platform_fade_in(data_palette(), 1));
    end_if_asked(platform_rest(4000));
    end_if_asked(platform_fade_out(1));
    clear_bitmap(screen);
    clear_bitmap(background);
    end_if_asked(platform_fade_in(data_palette(), 64));
    end_if_asked(platform_rest(100));
}
