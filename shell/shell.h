// Program entry and exit.
#pragma once

[[noreturn]] void quit_program();

// Never returns; releases the resources like the end of a game and ends
// the process with status 128 + signal_number, quietly. Called by the
// waits once an ending signal came.
[[noreturn]] void end_on_signal(int signal_number);
