// Start-up: the library, the screen, the game data and the work bitmaps.
//
// Every failure here prints one line on standard error and ends with
// status 1; never a dialog box, which would wait for a click.
#include "shell/startup.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/globals.h"
#include "datafile/datafile_check.h"
#include "platform/platform.h"
#include "shell/config_check.h"
#include "shell/sound_setup.h"

static const char *DATA_FILE_NAME = "data.dat";

void fail_startup(const char *text)
{
    fprintf(stderr, "zentova: %s\n", text);
    fflush(stderr);
    allegro_exit();
    exit(1);
}

void open_standard_streams()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one, the lower ones being open.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                close(opened);
            _exit(1);      // no stream is safe to say it on
        }
    }
}

void watch_signals()
{
    int error = platform_hold_signals();
    if (error == 0)
        return;
    std::string text = std::string("cannot start the thread that watches for Ctrl-C: ") + strerror(error);
    if (error == EAGAIN)
        text += " (the limit on processes and threads, ulimit -u, is reached)";
    fprintf(stderr, "zentova: %s\n", text.c_str());
    exit(1);
}

// Xlib reads the display's authority file before it talks to the server;
// a pipe or a device there would hold it for ever, so anything but a
// regular file is refused before the library opens it.
static void check_display_authority()
{
    const char *named = getenv("XAUTHORITY");
    std::string path;
    if (named && named[0])
        path = named;
    else if (const char *home = getenv("HOME"))
        path = std::string(home) + "/.Xauthority";
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return;
    std::string text = "the display's authority file " + path +
                       (named && named[0] ? " (XAUTHORITY)" : "") +
                       " is not a regular file (a pipe, a device or a folder); the display cannot be reached";
    fprintf(stderr, "zentova: %s\n", text.c_str());
    exit(1);
}

// Why the library could not start: no DISPLAY, a system driver the
// configuration names, or a display that refused the connection.
static std::string library_start_failure()
{
    std::string reason = allegro_error[0] ? std::string(": ") + allegro_error : "";
    const char *system = get_config_string("system", "system", nullptr);
    if (system && system[0])
        return std::string("the library could not start the system driver \"") + system +
               "\" that its configuration names ([system] system = " + system + ")" + reason;
    const char *display = getenv("DISPLAY");
    if (!display || !display[0])
        return "no display: DISPLAY is not set; the game needs a graphical desktop (an X display)";
    return std::string("the display ") + display + " could not be opened" +
           (reason.empty() ? " (no X server answers there, or it refused the connection)" : reason);
}

void start_library()
{
    check_display_authority();
    if (allegro_init() != 0) {
        // Nothing else of the library may be called after this failure.
        fprintf(stderr, "zentova: %s\n", library_start_failure().c_str());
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

void start_game()
{
    screen_w = 640;
    screen_h = 480;
    color_depth = 8;

    watch_signals();
    check_library_configuration();
    start_library();
    open_game_screen();
    platform_catch_signals();
    platform_quiet_sound_library();
    install_game_sound();
    load_game_data();
    create_work_bitmaps();
}
