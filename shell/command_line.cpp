// --help and --version: answered on standard output without a display or
// the library, so they work over ssh, in a terminal without X, as root.
#include "shell/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef ZENTOVA_VERSION
#error "ZENTOVA_VERSION comes from the project's version in CMakeLists.txt"
#endif

// Turns the command line into one of three answers and prints the text for two of them. The scan's
// result is what print_answer expects, and print_answer fetches the whole text from help_text or
// version_text before writing it. No state is kept between the calls. RUN_THE_GAME has no text of
// its own, so a caller has to act on it before printing.
command_line_answer read_command_line(int argc, char **argv)
{
    // Starts at 1 because argv[0] is the program's name. The first match wins: "--version --help"
    // gives SHOW_VERSION, and "x -h" skips x and gives SHOW_HELP.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return SHOW_HELP;
        if (std::strcmp(argv[i], "--version") == 0)
            return SHOW_VERSION;
    }
    return RUN_THE_GAME;
}

std::string version_text()
{
    // The macro has to be a string literal, since it is joined to its neighbours at compile time.
    return "zentova " ZENTOVA_VERSION "\n";
}

std::string help_text()
{
    return "usage: zentova [--help | --version]\n"
           "\n"
           "Zentova " ZENTOVA_VERSION ", a keyboard action puzzle: balls of eight colours drift in\n"
           "from the top and the bottom of a board of 7 by 15 cells toward its middle\n"
           "row; line up 4 to 7 balls of one colour there to score. It shows a title\n"
           "picture, then the menu (in Portuguese). Any other argument is ignored.\n"
           "\n"
           "Keys:\n"
           "  Up, Down     in the menu, choose an item; in a game, rotate the\n"
           "               cursor's column one cell up or down\n"
           "  Enter        confirm the chosen menu item\n"
           "  Left, Right  move the cursor one column\n"
           "  Space        rotate the middle row one cell to the right\n"
           "  Esc          end the game\n"
           "  F12          jump to level 19\n"
           "  P, Pause     pause the game, and go on with it\n"
           "  M            music off or on\n"
           "\n"
           "Files:\n"
           "  $XDG_DATA_HOME/zentova/records (by default\n"
           "  ~/.local/share/zentova/records)\n"
           "               the records table\n"
           "  ~/allegro.cfg\n"
           "               the Allegro library's configuration: the first found of\n"
           "               allegro.cfg beside the program, $ALLEGRO/allegro.cfg,\n"
           "               ~/allegro.cfg, ~/.allegrorc, /etc/allegro.cfg and\n"
           "               /etc/allegrorc. \"[graphics]\" with \"gfx_card = XWIN\" plays\n"
           "               in a window; \"[sound]\" with \"digi_card = 0\" and\n"
           "               \"midi_card = 0\" turns the sound off.\n"
           "\n"
           "Exit status:\n"
           "  0            after a game and its credits, and after --help or --version\n"
           "  1            after the menu's SAIR item, or when the game cannot start\n"
           "               (one line says why)\n"
           "  128+N        ended by the signal N: SIGHUP, SIGINT, SIGQUIT or SIGTERM\n"
           "\n"
           "More in the manual page: man zentova\n";
}

int print_answer(command_line_answer answer)
{
    // Everything but SHOW_HELP selects the version text, RUN_THE_GAME included.
    std::string text = answer == SHOW_HELP ? help_text() : version_text();
    // Cleared so that a failure which sets no errno is reported as "short write" and not as some
    // earlier, unrelated error.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only fill the stdio buffer, so a full disk can first show up at the flush. The
    // flush stands first in the condition so that it runs even after a short write.
    if (std::fflush(stdout) != 0 || !written) {
        std::fprintf(stderr, "zentova: cannot write to standard output: %s\n",
                     errno ? std::strerror(errno) : "short write");
        return 1;
    }
    return 0;
}
