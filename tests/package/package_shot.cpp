// package_shot FILE: writes the 640 x 480 root window of $DISPLAY to FILE
// as raw RGB bytes, with the rows of the menu's first item blanked, since
// its brackets breathe. Exits 0 when the picture could be the menu (its
// four corners the same colour, not black: the paper), 1 when it cannot,
// 2 when there is no picture.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <vector>

enum { SHOT_W = 640, SHOT_H = 480, MASK_TOP = 256, MASK_BOTTOM = 276 };

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: package_shot FILE\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    XImage *image = XGetImage(display, DefaultRootWindow(display), 0, 0, SHOT_W, SHOT_H,
                              AllPlanes, ZPixmap);
    if (!image)
        return 2;
    std::vector<unsigned char> rgb(SHOT_W * SHOT_H * 3);
    for (int y = 0; y < SHOT_H; y++)
        for (int x = 0; x < SHOT_W; x++) {
            unsigned long p = XGetPixel(image, x, y);
            unsigned char *q = &rgb[(y * SHOT_W + x) * 3];
            bool masked = y >= MASK_TOP && y < MASK_BOTTOM;
            q[0] = masked ? 0 : (p >> 16) & 255;
            q[1] = masked ? 0 : (p >> 8) & 255;
            q[2] = masked ? 0 : p & 255;
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(rgb.data(), 1, rgb.size(), f) != rgb.size() || std::fclose(f) != 0)
        return 2;
    auto at = [&](int x, int y) { return &rgb[(y * SHOT_W + x) * 3]; };
    const int corners[4][2] = { { 0, 0 }, { SHOT_W - 1, 0 }, { 0, SHOT_H - 1 }, { SHOT_W - 1, SHOT_H - 1 } };
    const unsigned char *first = at(0, 0);
    if (first[0] == 0 && first[1] == 0 && first[2] == 0)
        return 1;
    for (const auto &c : corners) {
        const unsigned char *p = at(c[0], c[1]);
        if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2])
            return 1;
    }
    return 0;
}
