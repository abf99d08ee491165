// make_data DIR: builds the game's data from this project's code and
// writes DIR/data.dat, its music as DIR/menu.mid, game.mid, game2.mid and
// game3.mid, and the desktop icons DIR/zentova-48.png, -64 and -128
// beside them.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "data/game_data.h"
#include "data/icon.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_data BUILD_DIR\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_data: the Allegro library could not start\n");
        return 1;
    }
    set_color_depth(8);
    if (write_game_data(argv[1]) != 0) {
        std::fprintf(stderr, "make_data: could not write the game data into %s\n", argv[1]);
        return 1;
    }
    if (write_icons(argv[1]) != 0) {
        std::fprintf(stderr, "make_data: could not write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
END_OF_MAIN()
