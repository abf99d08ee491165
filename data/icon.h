// The desktop icon, made from the game's own art, and its PNG writer.
#pragma once

#include <cstdint>
#include <vector>

// Sizes of the icon files, in pixels (square).
static const int ICON_SIZES[] = { 48, 64, 128 };

int write_icons(const char *dir);                  // DIR/zentova-SIZE.png

// The icon's pixels as R, G, B, A bytes, row by row: what the files hold.
std::vector<uint8_t> make_icon_rgba(int size);
