// Program entry and exit.
#pragma once

[[noreturn]] void quit_program();
