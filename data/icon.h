// The desktop icon, made from the game's own art, and its PNG writer.
#pragma once

#include <cstdint>
#include <vector>

// Sizes of the icon files, in pixels (square).
static const int ICON_SIZES[] = { 48, 64, 128 };

std::vector<uint8_t> make_icon_rgba(int size);     // size x size RGBA pixels
std::vector<uint8_t> encode_png_rgba(int w, int h, const std::vector<uint8_t> &rgba);
int write_icons(const char *dir);                  // DIR/zentova-SIZE.png
