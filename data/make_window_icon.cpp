// make_window_icon FILE: writes the game window's icon as C++ source, from
// the same pictures as the desktop icons: the 48, 64 and 128 pixel pictures
// as the ARGB numbers of _NET_WM_ICON, and the 48 pixel one as XPM data for
// the library, which puts it in the window's hints. The game reads no
// picture file at start-up.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "data/icon.h"

static const int XPM_SIZE = 48;
static const char XPM_CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_window_icon FILE\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    set_color_depth(8);
    FILE *f = std::fopen(argv[1], "w");
    if (!f)
        return 1;
    std::fprintf(f, "// Made by make_window_icon from the desktop icon's pictures.\n");
    std::fprintf(f, "extern const unsigned long WINDOW_ICON[] = {\n");
    long count = 0;
    for (int size : ICON_SIZES) {
        std::vector<uint8_t> rgba = make_icon_rgba(size);
        std::fprintf(f, "    %d, %d,\n", size, size);
        count += 2;
        for (int i = 0; i < size * size; i++) {
            const uint8_t *p = &rgba[(size_t)i * 4];
            unsigned long argb = (unsigned long)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2];
            std::fprintf(f, "0x%08lxul,%s", argb, i % 8 == 7 ? "\n" : " ");
            count++;
        }
    }
    std::fprintf(f, "};\nextern const int WINDOW_ICON_LONGS = %ld;\n\n", count);

    // XPM: two characters a colour, "  " for the see-through pixels.
    std::vector<uint8_t> rgba = make_icon_rgba(XPM_SIZE);
    std::map<unsigned, std::string> colours;
    const int base = sizeof XPM_CHARS - 1;
    for (int i = 0; i < XPM_SIZE * XPM_SIZE; i++) {
        const uint8_t *p = &rgba[(size_t)i * 4];
        if (p[3] < 128)
            continue;
        unsigned rgb = p[0] << 16 | p[1] << 8 | p[2];
        if (!colours.count(rgb)) {
            int n = (int)colours.size();
            colours[rgb] = std::string(1, XPM_CHARS[n / base]) + XPM_CHARS[n % base];
        }
    }
    std::fprintf(f, "static const char *const XPM[] = {\n    \"%d %d %d 2\",\n    \"   c None\",\n",
                 XPM_SIZE, XPM_SIZE, (int)colours.size() + 1);
    for (const auto &c : colours)
        std::fprintf(f, "    \"%s c #%06x\",\n", c.second.c_str(), c.first);
    for (int y = 0; y < XPM_SIZE; y++) {
        std::string row;
        for (int x = 0; x < XPM_SIZE; x++) {
            const uint8_t *p = &rgba[(size_t)(y * XPM_SIZE + x) * 4];
            row += p[3] < 128 ? "  " : colours[p[0] << 16 | p[1] << 8 | p[2]];
        }
        std::fprintf(f, "    \"%s\",\n", row.c_str());
    }
    std::fprintf(f, "};\nextern const char *const *const WINDOW_ICON_XPM = XPM;\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
END_OF_MAIN()
