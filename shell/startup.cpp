// Start-up: the library, the screen, the game data and the work bitmaps.
//
// Every failure here prints one line on standard error and ends with
// status 1; never a dialog box, which would wait for a click.
#include "shell/startup.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/globals.h"
#include "platform/platform.h"
#include "shell/datafile_check.h"

static const char *DATA_FILE_NAME = "data.dat";

void fail_startup(const char *text)
{
    fprintf(stderr, "zentova: %s\n", text);
    fflush(stderr);
    allegro_exit();
    exit(1);
}

void start_library()
{
    if (allegro_init() != 0) {
        // Under X11 the library's start fails only when no display answers;
        // nothing else may be called after it.
        std::string text = "no display could be opened; the game needs a graphical desktop "
                           "(an X display, see DISPLAY)";
        if (allegro_error[0])
            text += std::string(": ") + allegro_error;
        fprintf(stderr, "zentova: %s\n", text.c_str());
        exit(1);
    }
    install_keyboard();
    install_timer();
}

void open_game_screen()
{
    set_color_depth(color_depth);
    platform_prepare_window();
    if (platform_set_graphics_mode(screen_w, screen_h) != 0) {
        std::string text = "cannot set the " + std::to_string(screen_w) + "x" +
                           std::to_string(screen_h) + " 256-colour graphics mode: " +
                           (allegro_error[0] ? allegro_error : "no reason given");
        fail_startup(text.c_str());
    }
    platform_init_window("Zentova");
}

void load_game_data()
{
    std::string why;
    std::vector<unsigned char> image;
    if (!read_datafile(DATA_FILE_NAME, image, why)) {
        std::string text = std::string("cannot use the game data file ") + DATA_FILE_NAME + ": " + why;
        fail_startup(text.c_str());
    }
    game_data = load_datafile_image(image, why);
    if (!game_data) {
        std::string text = std::string("cannot load the game data file ") + DATA_FILE_NAME + ": " + why;
        fail_startup(text.c_str());
    }
    if (!check_game_data(game_data, why)) {
        unload_datafile(game_data);
        game_data = nullptr;
        std::string text = std::string("the game data file ") + DATA_FILE_NAME +
                           " does not hold what the game needs: " + why;
        fail_startup(text.c_str());
    }
}

void create_work_bitmaps()
{
    back_buffer = create_bitmap_ex(color_depth, screen_w, screen_h);
    background = create_bitmap_ex(color_depth, screen_w, screen_h);
    background_save = create_bitmap_ex(color_depth, screen_w, screen_h);
    if (!back_buffer || !background || !background_save)
        fail_startup("not enough memory for the work bitmaps");
}
