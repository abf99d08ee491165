/*
 * Runs a program on a private X server, feeds it keys, captures its screen and reports how it
 * ended. A started server leaves its process id, display number and Xlib connection in x_server:
 * the connection serves screenshots and window messages, while the number goes into DISPLAY for
 * the program and for xdotool. Each program start makes a run directory holding the configuration
 * and the captured output, so output has to be read before remove_run_files. The timed waits share
 * one polling pattern against a monotonic clock.
 */
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

double now_seconds()
{
    // The monotonic clock is unaffected by changes to the system time, so deadlines built on it
    // hold. Only differences between two results mean anything.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void sleep_ms(int ms)
{
    usleep(ms * 1000);
}

std::string build_dir()
{
    return ZENTOVA_BUILD_DIR;
}

std::string make_temp_dir(const char *tag)
{
    // mkdtemp replaces the X characters in place, hence the writable, null-terminated copy. The
    // fallback "/tmp" lacks the "/tmp/zentova-" prefix, so remove_run_files will not delete it.
    std::string pattern = std::string("/tmp/zentova-") + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        return "/tmp";
    return buf.data();
}

static std::string read_whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The server picks a free display number itself and writes it, followed by a newline, to the pipe
// named by -displayfd. Reading that line both yields the number and waits for the server to come
// up.
bool start_display_server(x_server &x, const std::vector<std::string> &command)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        // The kernel sends this signal when the parent goes away, so an aborted run does not leave
        // a server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        // The option goes right after the program name: Xvfb -screen 0 with write end 4 becomes
        // Xvfb -displayfd 4 -screen 0.
        std::vector<std::string> words = { command[0], "-displayfd", std::to_string(fds[1]) };
        words.insert(words.end(), command.begin() + 1, command.end());
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which must
        // not run or be flushed twice.
        _exit(127);
    }
    // The parent has to drop its own write end. Otherwise the read below would never see end of
    // file if the server died without writing a number.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // Stored before the checks so that stop_x_server can end and reap the child on failure too.
    x.pid = pid;
    if (number.empty()) {
        stop_x_server(x);
        return false;
    }
    x.display = atoi(number.c_str());
    std::string name = ":" + number;
    // Up to 100 tries 20 ms apart, about two seconds. If none connects, pid stays set and the
    // caller still has to call stop_x_server.
    for (int tries = 0; tries < 100 && !x.conn; tries++) {
        x.conn = XOpenDisplay(name.c_str());
        if (!x.conn)
            sleep_ms(20);
    }
    return x.conn != nullptr;
}

bool start_x_server(x_server &x, int width, int height)
{
    std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Depth 24 gives the 8-bit colour channels that take_screenshot needs, and -noreset keeps the
    // server from resetting when its last client disconnects.
    return start_display_server(x, { "Xvfb", "-screen", "0", size, "-nolisten", "tcp", "-noreset" });
}

void stop_x_server(x_server &x)
{
    // The connection is closed while the server still lives, because Xlib ends the whole process
    // on a broken connection. Clearing both fields makes a second call harmless.
    if (x.conn)
        XCloseDisplay(x.conn);
    x.conn = nullptr;
    if (x.pid > 0) {
        kill(x.pid, SIGTERM);
        waitpid(x.pid, nullptr, 0);
    }
    x.pid = -1;
}

void start_program(program_run &run, const x_server *x, const program_config &config)
{
    run.dir = make_temp_dir("run");
    {
        std::ofstream cfg(run.dir + "/allegro.cfg");
        cfg << "[graphics]\ngfx_card = " << config.gfx_card << "\n\n[sound]\n" << config.sound_lines;
    }
    std::string work_dir = config.work_dir.empty() ? build_dir() : config.work_dir;
    // Only a work directory with the temporary prefix is remembered for deletion; for any other
    // path the field stays empty and remove_run_files leaves the directory alone.
    run.temp_work_dir = work_dir.rfind("/tmp/zentova-", 0) == 0 ? work_dir : "";
    std::string exe = config.executable.empty() ? build_dir() + "/zentova" : config.executable;
    std::string out = run.dir + "/stdout";
    std::string err = run.dir + "/stderr";
    std::string display = x ? ":" + std::to_string(x->display) : "";

    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Status 126 means the work directory could not be entered and 127 that the exec failed,
        // which tells a failed start from the program's own exit.
        if (chdir(work_dir.c_str()) != 0)
            _exit(126);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (config.with_display && x)
            setenv("DISPLAY", display.c_str(), 1);
        else
            unsetenv("DISPLAY");
        setenv("ALLEGRO", run.dir.c_str(), 1);
        setenv("HOME", run.dir.c_str(), 1);
        // Applied last, so these pairs can override DISPLAY, ALLEGRO and HOME. putenv keeps the
        // pointer it is given, hence the copy.
        for (const std::string &pair : config.environment)
            putenv(strdup(pair.c_str()));
        std::vector<char *> argv;
        // Wrapper words precede the executable, so { "nice", "-n", "5" } runs nice with the
        // program as its argument.
        for (const std::string &a : config.wrapper)
            argv.push_back(strdup(a.c_str()));
        argv.push_back(strdup(exe.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    run.pid = pid;
    run.finished = false;
}

bool wait_program(program_run &run, double seconds)
{
    // A reaped process id may be reused by the system, so it is never waited for again once
    // finished is set.
    if (run.finished)
        return true;
    double end = now_seconds() + seconds;
    for (;;) {
        int status;
        pid_t got = waitpid(run.pid, &status, WNOHANG);
        if (got == run.pid) {
            run.finished = true;
            run.status = status;
            return true;
        }
        if (now_seconds() >= end)
            return false;
        sleep_ms(10);
    }
}

void kill_program(program_run &run)
{
    if (run.pid > 0 && !run.finished) {
        kill(run.pid, SIGKILL);
        // If the program had already ended unnoticed, the signal has no effect and this still
        // collects its real exit status.
        waitpid(run.pid, &run.status, 0);
        run.finished = true;
    }
}

void remove_run_files(const program_run &run)
{
    std::error_code ignored;
    if (run.dir.rfind("/tmp/zentova-", 0) == 0)
        std::filesystem::remove_all(run.dir, ignored);
    if (!run.temp_work_dir.empty())
        std::filesystem::remove_all(run.temp_work_dir, ignored);
}

bool exited_with(const program_run &run, int status)
{
    // The status is meaningful only after the process was reaped, and death by a signal matches no
    // exit status.
    return run.finished && WIFEXITED(run.status) && WEXITSTATUS(run.status) == status;
}

std::string describe_status(const program_run &run)
{
    if (!run.finished)
        return "still running";
    if (WIFEXITED(run.status))
        return "exit status " + std::to_string(WEXITSTATUS(run.status));
    if (WIFSIGNALED(run.status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(run.status));
    return "unknown status";
}

std::string program_stdout(const program_run &run)
{
    return read_whole_file(run.dir + "/stdout");
}

std::string program_stderr(const program_run &run)
{
    return read_whole_file(run.dir + "/stderr");
}

bool xdotool(const x_server &x, const std::vector<std::string> &args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::string display = ":" + std::to_string(x.display);
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char *> argv;
        argv.push_back((char *)"xdotool");
        for (const std::string &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    // Waiting here keeps successive key events in order.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void press_key(const x_server &x, const std::string &key)
{
    hold_key(x, key, 100);
}

void hold_key(const x_server &x, const std::string &key, int ms)
{
    char seconds[32];
    // One xdotool process does the press, the pause and the release, so its startup time does not
    // lengthen the hold. 100 ms becomes "0.100".
    snprintf(seconds, sizeof seconds, "%.3f", ms / 1000.0);
    xdotool(x, { "keydown", key, "sleep", seconds, "keyup", key });
}

void key_down(const x_server &x, const std::string &key)
{
    xdotool(x, { "keydown", key });
}

void key_up(const x_server &x, const std::string &key)
{
    xdotool(x, { "keyup", key });
}

// Looks only at direct children of the root window, which suits a server without a window manager
// that reparents windows. Returns 0 when no title matches.
Window find_game_window(const x_server &x)
{
    Window root = DefaultRootWindow(x.conn);
    Window root_ret, parent_ret, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(x.conn, root, &root_ret, &parent_ret, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        char *name = nullptr;
        if (XFetchName(x.conn, children[i], &name) && name) {
            if (strcmp(name, "Zentova") == 0)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

bool send_close_request(const x_server &x)
{
    Window w = find_game_window(x);
    if (!w)
        return false;
    // Builds the message a window manager sends when its close button is used. A true result means
    // it was sent, not that the program has quit.
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(x.conn, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(x.conn, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.conn, w, False, NoEventMask, &ev);
    // Xlib buffers requests, so without the flush the event could sit unsent.
    XFlush(x.conn);
    return true;
}

// Position of the lowest set bit of a colour mask, and the mask's width.
static void mask_shift(unsigned long mask, int &shift, int &bits)
{
    shift = 0;
    bits = 0;
    // A zero mask would keep the first loop below running forever. For 0xff00 the loops give shift
    // 8 and bits 8.
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    while (mask & 1) {
        mask >>= 1;
        bits++;
    }
}

screenshot take_screenshot(const x_server &x)
{
    screenshot shot;
    Window root = DefaultRootWindow(x.conn);
    XWindowAttributes attr;
    XGetWindowAttributes(x.conn, root, &attr);
    XImage *image = XGetImage(x.conn, root, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
    if (!image)
        return shot;
    int rs, rb, gs, gb, bs, bb;
    mask_shift(image->red_mask, rs, rb);
    mask_shift(image->green_mask, gs, gb);
    mask_shift(image->blue_mask, bs, bb);
    shot.w = attr.width;
    shot.h = attr.height;
    // Resizing fills the pixels with 0, and they stay black unless all three channels are 8 bits
    // wide. With the usual masks, red 0xff, green 0x80 and blue 0 are stored as 0xff8000.
    shot.rgb.resize((size_t)shot.w * shot.h);
    for (int y = 0; y < shot.h; y++)
        for (int xx = 0; xx < shot.w; xx++) {
            unsigned long p = XGetPixel(image, xx, y);
            uint32_t r = (p & image->red_mask) >> rs;
            uint32_t g = (p & image->green_mask) >> gs;
            uint32_t b = (p & image->blue_mask) >> bs;
            if (rb == 8 && gb == 8 && bb == 8)
                shot.rgb[(size_t)y * shot.w + xx] = (r << 16) | (g << 8) | b;
        }
    XDestroyImage(image);
    return shot;
}

void save_screenshot(const screenshot &shot, const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    // Binary PPM: a text header, then three bytes per pixel in row order.
    fprintf(f, "P6\n%d %d\n255\n", shot.w, shot.h);
    for (uint32_t p : shot.rgb) {
        unsigned char px[3] = { (unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p };
        fwrite(px, 1, 3, f);
    }
    fclose(f);
}

bool wait_until(const std::function<bool()> &condition, double seconds, int poll_ms)
{
    double end = now_seconds() + seconds;
    for (;;) {
        // Tested before the deadline, so the condition runs at least once even with zero seconds.
        if (condition())
            return true;
        if (now_seconds() >= end)
            return false;
        sleep_ms(poll_ms);
    }
}

bool wait_for_screen(const x_server &x, const std::function<bool(const screenshot &)> &predicate,
                     double seconds, screenshot *seen, int poll_ms)
{
    screenshot shot;
    bool ok = wait_until([&] {
        shot = take_screenshot(x);
        return predicate(shot);
    }, seconds, poll_ms);
    // The last screenshot is handed over on timeout as well, so a caller can save or inspect what
    // was shown instead.
    if (seen)
        *seen = std::move(shot);
    return ok;
}

std::vector<unsigned char> read_bytes(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}
