// Zentova: start-up, the front end, and the release of everything.
#include <allegro.h>

#include "common/globals.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/shell.h"
#include "shell/sound_setup.h"
#include "shell/startup.h"

// Sets up everything, shows the intro and runs the menu; a game ends here
// with status 0, the quit item inside the menu with status 1.
int main()
{
    screen_w = 640;
    screen_h = 480;
    color_depth = 8;

    platform_hold_signals();
    start_library();
    platform_catch_signals();
    open_game_screen();
    install_game_sound();
    load_game_data();
    create_work_bitmaps();

    show_intro();
    run_menu();

    platform_fade_out_sound(LEAVING_FADE_MS);
    release_everything();
    return 0;
}
END_OF_MAIN()
