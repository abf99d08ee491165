// Zentova: start-up, the front end, and the release of everything.
#include <allegro.h>

#include "platform/ending.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "shell/command_line.h"
#include "shell/startup.h"

// Sets up everything, shows the intro and runs the menu; a game ends here
// with status 0, the quit item inside the menu with status 1. --help and
// --version are answered first, with no display.
int main(int argc, char **argv)
{
    open_standard_streams();
    command_line_answer answer = read_command_line(argc, argv);
    if (answer != RUN_THE_GAME)
        return print_answer(answer);

    start_game();

    show_intro();
    run_menu();

    platform_fade_out_sound(LEAVING_FADE_MS);
    release_everything();
    return 0;
}
END_OF_MAIN()
