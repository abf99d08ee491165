// Whole-program tests of the display on screens of several sizes: full
// screen at the desktop's own size with the picture scaled by the largest
// whole number and centred on black, the window at its own scale, F11 and
// Alt+Enter in the menu and in a game, and the window's class and icon.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "data/icon.h"
#include "game/board.h"
#include "game/game_draw.h"
#include "program_test.h"

namespace {

// Where the 640 x 480 picture sits on the screen; around it the screen is
// black unless the window has a frame of a window manager around it.
struct placement {
    int scale, x, y;
    bool framed = false;
};

// The shot taken back to one pixel per picture pixel, when every pixel
// outside the picture is black and every square of scale x scale pixels is
// one colour; otherwise an empty shot and the reason in *why.
screenshot unscaled(const screenshot &s, placement p, std::string *why = nullptr)
{
    screenshot small;
    int pw = 640 * p.scale, ph = 480 * p.scale;
    if (s.w < p.x + pw || s.h < p.y + ph) {
        if (why)
            *why = "the screen is too small";
        return small;
    }
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            bool inside = x >= p.x && x < p.x + pw && y >= p.y && y < p.y + ph;
            if (!inside && p.framed)
                continue;
            uint32_t want = inside ? s.at(p.x + (x - p.x) / p.scale * p.scale, p.y + (y - p.y) / p.scale * p.scale) : 0;
            if (s.at(x, y) != want) {
                if (why)
                    *why = (inside ? "a square is not one colour at " : "not black around the picture at ") +
                           std::to_string(x) + "," + std::to_string(y);
                return small;
            }
        }
    small.w = 640;
    small.h = 480;
    small.rgb.resize(640 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            small.rgb[(size_t)y * 640 + x] = s.at(p.x + x * p.scale, p.y + y * p.scale);
    return small;
}

struct window_size {
    int w, h;
};

window_size game_window_size(const x_server &x)
{
    Window w = find_game_window(x);
    XWindowAttributes attr;
    if (!w || !XGetWindowAttributes(x.conn, w, &attr))
        return { 0, 0 };
    return { attr.width, attr.height };
}

// Pixels that differ between two 1x shots outside the board and the score
// panel, the parts of a game's picture that change from frame to frame.
int still_part_mismatches(const screenshot &a, const screenshot &b)
{
    int n = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            bool board = x >= BOARD_X && x < BOARD_X + BOARD_W && y >= BOARD_Y && y < BOARD_Y + BOARD_H;
            bool panel = x >= SCORE_PANEL_X && x < SCORE_PANEL_X + SCORE_PANEL_W && y >= SCORE_PANEL_Y &&
                         y < SCORE_PANEL_Y + SCORE_PANEL_H;
            if (!board && !panel && a.at(x, y) != b.at(x, y))
                n++;
        }
    return n;
}

// A run of the game on a screen of its own size.
class display_fixture {
public:
    x_server x;
    program_run run;

    bool start(int w, int h, const std::string &card)
    {
        if (!start_x_server(x, w, h))
            return false;
        art();
        program_config config;
        config.gfx_card = card;
        start_program(run, &x, config);
        if (!wait_until([&] { return find_game_window(x) != 0; }, 15))
            return false;
        // Without a window manager the keys go to the window under the pointer.
        xdotool(x, { "mousemove", std::to_string(w / 2), std::to_string(h / 2) });
        return true;
    }

    void stop(bool failed)
    {
        kill_program(run);
        stop_x_server(x);
        if (!failed)
            remove_run_files(run);
    }

    // Waits for the screen to show the picture at p for which ok holds.
    bool wait_picture(placement p, const std::function<bool(const screenshot &)> &ok, double seconds,
                      screenshot *seen = nullptr, std::string *why = nullptr)
    {
        screenshot last;
        bool found = wait_for_screen(x, [&](const screenshot &s) {
            last = unscaled(s, p, why);
            return last.w == 640 && ok(last);
        }, seconds, nullptr, 20);
        if (seen)
            *seen = last;
        return found;
    }

    bool wait_menu(placement p, int selection, double seconds)
    {
        return wait_picture(p, [&](const screenshot &s) { return menu_selection_shown(s) == selection; }, seconds);
    }

    // The start text flashed and then hidden for longer than one flash.
    bool wait_frame_loop(placement p)
    {
        if (!wait_picture(p, [](const screenshot &s) { return go_text_match(s) > 0.95; }, 15))
            return false;
        double hidden_since = -1;
        return wait_picture(p, [&](const screenshot &s) {
            bool hidden = go_text_match(s) < 0.5;
            double t = now_seconds();
            if (!hidden)
                hidden_since = -1;
            else if (hidden_since < 0)
                hidden_since = t;
            return hidden && t - hidden_since > 0.6;
        }, 15);
    }
};

struct display_case {
    friend void PrintTo(const display_case &c, std::ostream *os) { *os << c.name; }
    const char *name;
    int screen_w, screen_h;
    const char *card;
    placement where;
    window_size window;
};

class DisplaySize : public ::testing::TestWithParam<display_case>, public display_fixture {
protected:
    void TearDown() override { stop(HasFailure()); }
};

} // namespace

// The intro's still picture, scaled and centred on black, pixel for pixel
// the 1x picture replicated; the window as big as the screen in full
// screen, and at its own scale otherwise (no window manager: centred).
TEST_P(DisplaySize, IntroFillsTheScreenAtItsScale)
{
    const display_case &c = GetParam();
    ASSERT_TRUE(start(c.screen_w, c.screen_h, c.card)) << program_stderr(run);
    BITMAP *intro = intro_page();
    std::string why;
    screenshot seen;
    ASSERT_TRUE(wait_picture(c.where, [&](const screenshot &s) { return count_mismatches(s, intro) == 0; }, 10,
                             &seen, &why))
        << "no intro picture at scale " << c.where.scale << " at +" << c.where.x << "+" << c.where.y << ": " << why;
    window_size got = game_window_size(x);
    EXPECT_EQ(got.w, c.window.w);
    EXPECT_EQ(got.h, c.window.h);
}

INSTANTIATE_TEST_SUITE_P(Display, DisplaySize, ::testing::Values(
    display_case{ "FullByDefault640x480", 640, 480, "", { 1, 0, 0 }, { 640, 480 } },
    display_case{ "FullByDefault800x600", 800, 600, "", { 1, 80, 60 }, { 800, 600 } },
    display_case{ "FullByDefault1920x1080", 1920, 1080, "", { 2, 320, 60 }, { 1920, 1080 } },
    display_case{ "FullByDefault3840x2160", 3840, 2160, "", { 4, 640, 120 }, { 3840, 2160 } },
    display_case{ "Xwfs640x480", 640, 480, "XWFS", { 1, 0, 0 }, { 640, 480 } },
    display_case{ "Xwfs800x600", 800, 600, "XWFS", { 1, 80, 60 }, { 800, 600 } },
    display_case{ "Xwfs1920x1080", 1920, 1080, "XWFS", { 2, 320, 60 }, { 1920, 1080 } },
    display_case{ "Xwfs3840x2160", 3840, 2160, "XWFS", { 4, 640, 120 }, { 3840, 2160 } },
    display_case{ "Window640x480", 640, 480, "XWIN", { 1, 0, 0 }, { 640, 480 } },
    display_case{ "Window800x600", 800, 600, "XWIN", { 1, 80, 60 }, { 640, 480 } },
    display_case{ "Window1920x1080", 1920, 1080, "XWIN", { 2, 320, 60 }, { 1280, 960 } },
    display_case{ "Window3840x2160", 3840, 2160, "XWIN", { 4, 640, 120 }, { 2560, 1920 } }),
    [](const ::testing::TestParamInfo<display_case> &info) { return std::string(info.param.name); });

namespace {

class DisplaySwitch : public ::testing::Test, public display_fixture {
protected:
    void TearDown() override { stop(HasFailure()); }
};

// On 1920 x 1080 the window and full screen both show the picture at 2x
// at +320+60 (no window manager): the window's size tells them apart.
const placement AT_2X = { 2, 320, 60 };
const window_size WINDOW_2X = { 1280, 960 }, FULL_1080 = { 1920, 1080 };

bool same_size(window_size a, window_size b)
{
    return a.w == b.w && a.h == b.h;
}

} // namespace

// F11 and Alt+Enter in the menu: the same picture after each switch, the
// menu still answers, and the Enter of Alt+Enter does not choose the item.
TEST_F(DisplaySwitch, F11AndAltEnterInTheMenu)
{
    ASSERT_TRUE(start(1920, 1080, "XWIN")) << program_stderr(run);
    ASSERT_TRUE(wait_menu(AT_2X, 1, 20)) << "no menu";
    press_key(x, "Down");
    ASSERT_TRUE(wait_menu(AT_2X, 2, 5));
    screenshot before;
    ASSERT_TRUE(wait_picture(AT_2X, [](const screenshot &) { return true; }, 2, &before));

    double sent = now_seconds();
    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), FULL_1080); }, 5)) << "F11 gave no full screen";
    screenshot after;
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) { return s.rgb == before.rgb; }, 5, &after))
        << "the picture changed in the switch";
    printf("F11: full screen showing the picture again %.3f s after the key\n", now_seconds() - sent);
    press_key(x, "Down");
    ASSERT_TRUE(wait_menu(AT_2X, 3, 5)) << "the menu took no keys in full screen";

    hold_key(x, "alt+Return", 100);
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), WINDOW_2X); }, 5)) << "Alt+Enter gave no window";
    ASSERT_TRUE(wait_menu(AT_2X, 3, 5)) << "the menu did not come back as it was";
    press_key(x, "Up");
    ASSERT_TRUE(wait_menu(AT_2X, 2, 5)) << "the menu took no keys in the window";
    EXPECT_FALSE(run.finished);
}

// F11 in a game: the game goes on (the board keeps changing and no pause
// cover comes), the still parts of the picture are the same, and a second
// F11 brings the window back.
TEST_F(DisplaySwitch, F11InAGameKeepsItGoing)
{
    ASSERT_TRUE(start(1920, 1080, "XWIN")) << program_stderr(run);
    ASSERT_TRUE(wait_menu(AT_2X, 1, 20)) << "no menu";
    press_key(x, "Return");
    ASSERT_TRUE(wait_frame_loop(AT_2X)) << "no game";
    screenshot before;
    ASSERT_TRUE(wait_picture(AT_2X, [](const screenshot &) { return true; }, 2, &before));

    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), FULL_1080); }, 5)) << "F11 gave no full screen";
    screenshot after;
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) { return still_part_mismatches(s, before) == 0; }, 5,
                             &after))
        << "the picture around the board changed in the switch";
    // The board changes: a paused game would show its cover still.
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) {
        for (int y = BOARD_Y; y < BOARD_Y + BOARD_H; y++)
            for (int xx = BOARD_X; xx < BOARD_X + BOARD_W; xx++)
                if (s.at(xx, y) != after.at(xx, y))
                    return true;
        return false;
    }, 10)) << "the game stopped after the switch";

    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), WINDOW_2X); }, 5)) << "F11 gave no window";
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) { return still_part_mismatches(s, before) == 0; }, 5));
    EXPECT_FALSE(run.finished);
}

// F11 during the intro's fade-in and again on the credits: the fade goes on
// to the whole intro picture in full screen, and the credits come back in
// the window, waiting for their key.
TEST_F(DisplaySwitch, F11DuringAFadeAndOnTheCredits)
{
    ASSERT_TRUE(start(1920, 1080, "XWIN")) << program_stderr(run);
    BITMAP *intro = intro_page();
    // Part of the way into the fade-in: lit, but not the whole picture yet.
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) {
        return brightest_channel(s) > 20 && count_mismatches(s, intro) != 0;
    }, 10)) << "no fade-in seen";
    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), FULL_1080); }, 5)) << "F11 gave no full screen";
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) { return count_mismatches(s, intro) == 0; }, 10))
        << "the fade did not reach the intro picture after the switch";

    ASSERT_TRUE(wait_menu(AT_2X, 1, 20)) << "no menu";
    for (int item = 2; item <= 3; item++) {
        press_key(x, "Down");
        ASSERT_TRUE(wait_menu(AT_2X, item, 5));
    }
    press_key(x, "Return");
    BITMAP *credits = credits_page();
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) { return count_mismatches(s, credits) == 0; }, 10))
        << "no credits";
    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), WINDOW_2X); }, 5)) << "F11 gave no window";
    ASSERT_TRUE(wait_picture(AT_2X, [&](const screenshot &s) { return count_mismatches(s, credits) == 0; }, 5))
        << "the credits did not come back";
    press_key(x, "space");
    ASSERT_TRUE(wait_menu(AT_2X, 1, 10)) << "the credits did not take their key after the switch";
}

namespace {

// The output of xprop for one property of the game's window.
std::string xprop(const x_server &x, const char *property, const char *format = "")
{
    char command[256];
    snprintf(command, sizeof command, "xprop -display :%d -id 0x%lx %s %s 2>&1", x.display,
             (unsigned long)find_game_window(x), format, property);
    std::string out;
    if (FILE *p = popen(command, "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace

// The class and name that a dock matches with the desktop entry, and the
// desktop icon's three pictures as _NET_WM_ICON, the 48 pixel one also in
// the window's hints.
TEST_F(DisplaySwitch, WindowHasTheGamesClassAndIcon)
{
    ASSERT_TRUE(start(1920, 1080, "XWIN")) << program_stderr(run);
    EXPECT_EQ(xprop(x, "WM_CLASS"), "WM_CLASS(STRING) = \"zentova\", \"Zentova\"\n");
    EXPECT_NE(xprop(x, "WM_HINTS").find("bitmap id # to use for icon"), std::string::npos) << xprop(x, "WM_HINTS");

    // "_NET_WM_ICON(CARDINAL) = 48, 48, 0x..., ..." in 32-bit hexadecimal.
    std::string icon = xprop(x, "_NET_WM_ICON", "-notype -f _NET_WM_ICON 32x");
    size_t eq = icon.find('=');
    ASSERT_NE(eq, std::string::npos) << icon;
    std::vector<unsigned long> values;
    for (const char *p = icon.c_str() + eq + 1; *p;) {
        char *end;
        unsigned long v = strtoul(p, &end, 0);
        if (end == p) {
            p++;
            continue;
        }
        values.push_back(v);
        p = end;
    }
    std::vector<unsigned long> want;
    for (int size : ICON_SIZES) {
        std::vector<uint8_t> rgba = make_icon_rgba(size);
        want.push_back(size);
        want.push_back(size);
        for (int i = 0; i < size * size; i++) {
            const uint8_t *px = &rgba[(size_t)i * 4];
            want.push_back((unsigned long)px[3] << 24 | px[0] << 16 | px[1] << 8 | px[2]);
        }
    }
    ASSERT_EQ(values.size(), want.size());
    EXPECT_TRUE(values == want) << "the window's icon is not the desktop icon's pictures";
}

namespace {

// A window of the game anywhere under root (a window manager puts it in a
// frame of its own), or 0.
Window find_window_named(Display *d, Window parent, const char *name)
{
    Window root_ret, parent_ret, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root_ret, &parent_ret, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        char *title = nullptr;
        if (XFetchName(d, children[i], &title) && title) {
            if (strcmp(title, name) == 0)
                found = children[i];
            XFree(title);
        }
        if (!found)
            found = find_window_named(d, children[i], name);
    }
    if (children)
        XFree(children);
    return found;
}

// Runs a command with DISPLAY set to the server and gives its output.
std::string output_of(const x_server &x, const std::string &command)
{
    std::string line = "DISPLAY=:" + std::to_string(x.display) + " " + command + " 2>&1";
    std::string out;
    if (FILE *p = popen(line.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A process of the test's own (a window manager, an X server).
pid_t spawn(const std::vector<std::string> &args, const std::string &display, int keep_fd = -1)
{
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (!display.empty())
            setenv("DISPLAY", display.c_str(), 1);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        (void)keep_fd;
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void end_process(pid_t &pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// The screen's mode as xrandr reports it ("1920x1080" on the line with
// the mode in use, marked "*").
std::string current_mode(const x_server &x)
{
    std::string out = output_of(x, "xrandr --current");
    size_t star = out.find('*');
    if (star == std::string::npos)
        return "no mode in use: " + out;
    size_t line = out.rfind('\n', star);
    std::string text = out.substr(line + 1, star - line - 1);
    size_t first = text.find_first_not_of(' ');
    return text.substr(first, text.find(' ', first) - first);
}

// Xorg with Debian's dummy video driver: a real X server that can switch
// modes (RandR, VidMode) without any hardware, offering 1920x1080 and
// 640x480.
const char XORG_DUMMY_CONFIG[] = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
  Modeline "640x480" 25.18 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080" "800x600" "640x480"
    Virtual 1920 1080
  EndSubSection
EndSection
)";

bool start_xorg_dummy(x_server &x, const std::string &dir)
{
    write_bytes(dir + "/xorg.conf", std::vector<unsigned char>(XORG_DUMMY_CONFIG, XORG_DUMMY_CONFIG + sizeof XORG_DUMMY_CONFIG - 1));
    return start_display_server(x, { "Xorg", "-config", dir + "/xorg.conf", "-configdir", dir + "/none", "-logfile",
                                     dir + "/xorg.log", "-nolisten", "tcp", "-noreset", "-novtswitch", "-sharevts" });
}

class DisplayServers : public ::testing::Test, public display_fixture {
protected:
    pid_t window_manager = -1;
    void TearDown() override
    {
        kill_program(run);
        end_process(window_manager);
        stop(HasFailure());
    }
};

} // namespace

// On a server that can switch modes, full screen leaves the monitor's mode
// as it is: xrandr shows 1920x1080 before, while the game shows its 2x
// picture, after a switch to the window and back, and after the end.
TEST_F(DisplayServers, XorgModeStaysAsItIs)
{
    // Xorg takes a configuration file from anywhere only from root.
    if (geteuid() != 0)
        GTEST_SKIP() << "Xorg with a configuration of the test's own needs root";
    std::string dir = make_temp_dir("xorg");
    ASSERT_TRUE(start_xorg_dummy(x, dir)) << "Xorg with the dummy driver did not start; see " << dir << "/xorg.log";
    ASSERT_EQ(current_mode(x), "1920x1080");
    art();
    program_config config;
    config.gfx_card = "";
    start_program(run, &x, config);
    ASSERT_TRUE(wait_until([&] { return find_game_window(x) != 0; }, 15)) << program_stderr(run);
    xdotool(x, { "mousemove", "960", "540" });
    ASSERT_TRUE(wait_menu(AT_2X, 1, 20)) << "no menu at 2x";
    EXPECT_EQ(current_mode(x), "1920x1080");
    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), WINDOW_2X); }, 5)) << "F11 gave no window";
    EXPECT_EQ(current_mode(x), "1920x1080");
    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] { return same_size(game_window_size(x), FULL_1080); }, 5)) << "F11 gave no full screen";
    ASSERT_TRUE(wait_menu(AT_2X, 1, 5));
    EXPECT_EQ(current_mode(x), "1920x1080");
    ASSERT_TRUE(send_close_request(x));
    ASSERT_TRUE(wait_program(run, 10));
    EXPECT_EQ(current_mode(x), "1920x1080");
    if (!HasFailure())
        system(("rm -rf '" + dir + "'").c_str());
}

// Under a window manager (openbox): the window is framed and placed on the
// screen, takes the keys, and full screen covers the whole screen without
// a frame; the window comes back framed.
TEST_F(DisplayServers, OpenboxFramesTheWindowAndFullScreenCoversTheScreen)
{
    ASSERT_TRUE(start_x_server(x, 1920, 1080));
    art();
    window_manager = spawn({ "openbox", "--sm-disable" }, ":" + std::to_string(x.display));
    Atom check = XInternAtom(x.conn, "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(wait_until([&] {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        bool there = XGetWindowProperty(x.conn, DefaultRootWindow(x.conn), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &n, &after, &data) == Success && n == 1;
        if (data)
            XFree(data);
        return there;
    }, 10)) << "openbox did not start";

    program_config config;
    config.gfx_card = "XWIN";
    start_program(run, &x, config);
    Window game = 0;
    ASSERT_TRUE(wait_until([&] { return (game = find_window_named(x.conn, DefaultRootWindow(x.conn), "Zentova")) != 0; }, 15))
        << program_stderr(run);

    // Framed: openbox tells the frame's size, and the window's parent is not root.
    Atom extents = XInternAtom(x.conn, "_NET_FRAME_EXTENTS", False);
    long frame[4] = { 0, 0, 0, 0 };
    ASSERT_TRUE(wait_until([&] {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        bool got = XGetWindowProperty(x.conn, game, extents, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                                      &data) == Success && n == 4;
        if (got)
            memcpy(frame, data, sizeof frame);
        if (data)
            XFree(data);
        return got && frame[2] > 0;
    }, 10)) << "the window has no frame";
    int gx, gy;
    Window child;
    XWindowAttributes attr;
    ASSERT_TRUE(XGetWindowAttributes(x.conn, game, &attr));
    XTranslateCoordinates(x.conn, game, DefaultRootWindow(x.conn), 0, 0, &gx, &gy, &child);
    EXPECT_EQ(attr.width, 1280);
    EXPECT_EQ(attr.height, 960);
    EXPECT_GE(gx - frame[0], 0);
    EXPECT_GE(gy - frame[2], 0);
    EXPECT_LE(gx + attr.width + frame[1], 1920);
    EXPECT_LE(gy + attr.height + frame[3], 1080);
    placement in_window = { 2, gx, gy, true };

    // The keys reach it: the menu follows Down.
    ASSERT_TRUE(wait_menu(in_window, 1, 20)) << "no menu in the framed window";
    press_key(x, "Down");
    ASSERT_TRUE(wait_menu(in_window, 2, 5)) << "the framed window took no keys";

    // Full screen: the whole screen, the 2x picture centred on black.
    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] {
        XWindowAttributes a;
        XGetWindowAttributes(x.conn, game, &a);
        int fx, fy;
        Window c;
        XTranslateCoordinates(x.conn, game, DefaultRootWindow(x.conn), 0, 0, &fx, &fy, &c);
        return a.width == 1920 && a.height == 1080 && fx == 0 && fy == 0;
    }, 5)) << "full screen does not cover the screen";
    std::string why;
    ASSERT_TRUE(wait_picture(AT_2X, [](const screenshot &s) { return menu_selection_shown(s) == 2; }, 5, nullptr, &why))
        << why;
    press_key(x, "Down");
    ASSERT_TRUE(wait_menu(AT_2X, 3, 5)) << "full screen took no keys";

    press_key(x, "F11");
    ASSERT_TRUE(wait_until([&] {
        XWindowAttributes a;
        XGetWindowAttributes(x.conn, game, &a);
        return a.width == 1280 && a.height == 960;
    }, 5)) << "F11 gave no window";
    EXPECT_FALSE(run.finished);
}

// The start-up shows no flash: from the server's side (the DAMAGE
// extension, watched by the bench's damage_watch), nothing lit goes black
// again before the intro's picture stays, in full screen on 1920 x 1080.
TEST_F(DisplaySwitch, NoFlashBeforeTheFirstPicture)
{
    ASSERT_TRUE(start_x_server(x, 1920, 1080));
    std::string dir = make_temp_dir("flash");
    std::string cfg = "[sound]\ndigi_card = 0\nmidi_card = 0\n";
    write_bytes(dir + "/allegro.cfg", std::vector<unsigned char>(cfg.begin(), cfg.end()));
    for (int attempt = 0; attempt < 3; attempt++) {
        std::string out = output_of(x, "sh -c 'cd " + build_dir() + " && ALLEGRO=" + dir +
                                           " ./damage_watch --first-picture -- ./zentova'");
        EXPECT_NE(out.find("fig flashes_before_first_picture 0\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("exec_to_first_picture_ms none"), std::string::npos) << out;
        size_t lit = out.find("fig first_lit_pixels ");
        ASSERT_NE(lit, std::string::npos) << out;
    }
    if (!HasFailure())
        system(("rm -rf '" + dir + "'").c_str());
}
