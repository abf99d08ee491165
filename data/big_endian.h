// The one big-endian writer of the builder: the datafile, the Standard
// MIDI Files and the PNG icons all store their numbers high byte first.
#pragma once

#include <cstdint>
#include <vector>

// Appends the low bytes of value, high byte first.
inline void put_big_endian(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
    for (int s = (bytes - 1) * 8; s >= 0; s -= 8)
        out.push_back((uint8_t)(value >> s));
}
