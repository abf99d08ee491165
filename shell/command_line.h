// The two questions the program answers from its command line, before it
// opens any display: --help and --version. Every other argument is ignored.
#pragma once

#include <string>

enum command_line_answer { RUN_THE_GAME, SHOW_HELP, SHOW_VERSION };

// The first of --help (or -h) and --version among the arguments; RUN_THE_GAME
// when there is neither.
command_line_answer read_command_line(int argc, char **argv);

// The texts printed for --help and --version, each ending in a newline.
std::string help_text();
std::string version_text();

// Prints the answer on standard output; returns the exit status: 0, or 1
// with a line on standard error when the text could not be written.
int print_answer(command_line_answer answer);
