// The intro: the title picture fades in, stays four seconds, fades out.
#include <allegro.h>

#include "common/data_index.h"
#include "common/globals.h"
#include "platform/ending.h"
#include "platform/platform.h"
#include "screens/screens.h"

enum {
    INTRO_BLACK_MS = 250,       // a still black screen first
    INTRO_SHOW_MS = 4000,       // the picture stays this long once faded in
    INTRO_AFTER_MS = 100        // black before the menu
};

// Shows the intro picture once at start-up, after a moment of black; no
// key skips it. Leaves the screen and background cleared and the game
// palette set.
void show_intro()
{
    end_if_asked(platform_rest(INTRO_BLACK_MS));
    platform_set_palette(data_palette());
    end_if_asked(platform_fade_out(FADE_AT_ONCE));
    draw_sprite(screen, data_bitmap(DAT_SPLASH), 0, 0);
    end_if_asked(platform_fade_in(data_palette(), FADE_SLOWEST));
    end_if_asked(platform_rest(INTRO_SHOW_MS));
    end_if_asked(platform_fade_out(FADE_SLOWEST));
    clear_bitmap(screen);
    clear_bitmap(background);
    end_if_asked(platform_fade_in(data_palette(), FADE_AT_ONCE));
    end_if_asked(platform_rest(INTRO_AFTER_MS));
}
