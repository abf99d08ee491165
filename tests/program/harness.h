// Whole-program test harness: a private Xvfb server per test, the real
// zentova executable run against it with its own allegro.cfg, real key
// events (xdotool), real close requests and root-window screenshots.
#pragma once

#include <sys/types.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One Xvfb server, 640 x 480 x 24 unless another size is given, and a
// connection to it.
struct x_server {
    pid_t pid = -1;
    int display = -1;
    Display *conn = nullptr;
};

bool start_x_server(x_server &x, int width = 640, int height = 480);

// Starts an X server from its command (the program and its arguments but
// -displayfd, which this adds) and connects to it; false when it did not
// come up.
bool start_display_server(x_server &x, const std::vector<std::string> &command);
void stop_x_server(x_server &x);

// One run of the game.
struct program_run {
    pid_t pid = -1;
    std::string dir;            // private temp dir: allegro.cfg, stdout, stderr
    std::string temp_work_dir;  // the work dir when it is a temporary one
    bool finished = false;
    int status = 0;             // raw wait status once finished
};

// What the run's allegro.cfg says. Windowed and silent unless changed.
struct program_config {
    std::string gfx_card = "XWIN";
    std::string sound_lines = "digi_card = 0\nmidi_card = 0\n";
    std::string work_dir;       // empty: the build directory (its data.dat)
    bool with_display = true;   // false: DISPLAY is removed
    std::string executable;     // empty: the build's zentova
    std::vector<std::string> wrapper;   // runs the game under this command (valgrind ...)
    std::vector<std::string> environment;   // extra NAME=VALUE pairs
};

// Directory of the build: zentova and data.dat.
std::string build_dir();

// A fresh private temporary directory.
std::string make_temp_dir(const char *tag);

// Starts zentova; x may be null when with_display is false.
void start_program(program_run &run, const x_server *x, const program_config &config);

// Waits until the program ends or the time runs out; true when it ended.
bool wait_program(program_run &run, double seconds);

// Kills a program that is still running (end of a failed test).
void kill_program(program_run &run);

// Removes the run's private directory and its work directory when that is
// a temporary one.
void remove_run_files(const program_run &run);

// True for a normal exit with that status (not a signal).
bool exited_with(const program_run &run, int status);
std::string describe_status(const program_run &run);

std::string program_stdout(const program_run &run);
std::string program_stderr(const program_run &run);

// Runs xdotool with the arguments on the server and waits for it.
bool xdotool(const x_server &x, const std::vector<std::string> &args);

// A real key press: held 100 ms, then released.
void press_key(const x_server &x, const std::string &key);

// Holds key for ms milliseconds.
void hold_key(const x_server &x, const std::string &key, int ms);

// Presses or releases a key, for tests that hold a key until its effect shows.
void key_down(const x_server &x, const std::string &key);
void key_up(const x_server &x, const std::string &key);

// The game's window (title "Zentova"), or 0 while there is none.
Window find_game_window(const x_server &x);

// Sends the window manager's close request (WM_DELETE_WINDOW) to the game.
bool send_close_request(const x_server &x);

// A capture of the root window as 0xRRGGBB values.
struct screenshot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[(size_t)y * w + x]; }
};

screenshot take_screenshot(const x_server &x);

// Writes the capture as a binary PPM picture.
void save_screenshot(const screenshot &shot, const std::string &path);

// Polls condition every poll_ms until it holds or seconds run out.
bool wait_until(const std::function<bool()> &condition, double seconds, int poll_ms = 40);

// Takes one screenshot per poll until the predicate holds for it or seconds
// run out; the screenshot that satisfied it (or the last one) is left in
// *seen, so every later check looks at that same picture.
bool wait_for_screen(const x_server &x, const std::function<bool(const screenshot &)> &predicate,
                     double seconds, screenshot *seen = nullptr, int poll_ms = 20);

// Seconds on the monotonic clock.
double now_seconds();

// The whole contents of a file (empty when it cannot be read), and a file
// written with exactly these bytes.
std::vector<unsigned char> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes);
