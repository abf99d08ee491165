// menu_probe: what the smoke test of the installed game asks of the X
// server in $DISPLAY, with nothing but Xlib (the test compiles it where
// the package is installed).
//   menu_probe menu SECONDS   waits until the 640 x 480 root window shows
//                             the menu; status 0, or 1 when the time ran out
//   menu_probe close          sends the window manager's close request
//                             (WM_DELETE_WINDOW) to the window "Zentova";
//                             status 0, or 1 when there is no such window
// The menu is told from every other screen by its first item: the brackets
// around it breathe (rows 256 to 275 change from shot to shot) while the
// rest of the picture holds still, and the four corners show the paper
// (one colour, not black).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

enum { SHOT_W = 640, SHOT_H = 480, BREATH_TOP = 256, BREATH_BOTTOM = 276 };

static bool take_shot(Display *display, std::vector<unsigned long> &pixels)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), 0, 0, SHOT_W, SHOT_H,
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    pixels.resize(SHOT_W * SHOT_H);
    for (int y = 0; y < SHOT_H; y++)
        for (int x = 0; x < SHOT_W; x++)
            pixels[y * SHOT_W + x] = XGetPixel(image, x, y) & 0xffffff;
    XDestroyImage(image);
    return true;
}

static bool paper_corners(const std::vector<unsigned long> &p)
{
    unsigned long c = p[0];
    return c != 0 && p[SHOT_W - 1] == c && p[(SHOT_H - 1) * SHOT_W] == c && p[SHOT_H * SHOT_W - 1] == c;
}

// The rows outside the first item's brackets equal, some inside them not.
static bool breathing(const std::vector<unsigned long> &a, const std::vector<unsigned long> &b)
{
    bool changed_inside = false;
    for (int y = 0; y < SHOT_H; y++) {
        bool inside = y >= BREATH_TOP && y < BREATH_BOTTOM;
        int row = y * SHOT_W;
        bool same = std::memcmp(&a[row], &b[row], SHOT_W * sizeof a[0]) == 0;
        if (!inside && !same)
            return false;
        if (inside && !same)
            changed_inside = true;
    }
    return changed_inside;
}

static Window find_window(Display *display, Window parent, const char *title)
{
    char *name = nullptr;
    if (XFetchName(display, parent, &name) && name) {
        bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return parent;
    }
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; i++)
            found = find_window(display, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

static int wait_for_menu(Display *display, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<unsigned long> previous, shot;
    while (std::chrono::steady_clock::now() < deadline) {
        if (take_shot(display, shot)) {
            if (!previous.empty() && paper_corners(shot) && breathing(previous, shot))
                return 0;
            previous.swap(shot);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(70));
    }
    return 1;
}

static int send_close(Display *display)
{
    Window w = find_window(display, DefaultRootWindow(display), "Zentova");
    if (!w)
        return 1;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &ev);
    XSync(display, False);
    return 0;
}

int main(int argc, char **argv)
{
    bool menu = argc == 3 && std::strcmp(argv[1], "menu") == 0;
    bool close = argc == 2 && std::strcmp(argv[1], "close") == 0;
    if (!menu && !close) {
        std::fprintf(stderr, "usage: menu_probe menu SECONDS | menu_probe close\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "menu_probe: cannot open the display\n");
        return 2;
    }
    int status = menu ? wait_for_menu(display, std::atof(argv[2])) : send_close(display);
    XCloseDisplay(display);
    return status;
}
