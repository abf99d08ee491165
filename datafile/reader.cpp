// The failure texts of the checks of data.dat.
#include "datafile/reader.h"

// The four letters of an object kind, for messages ("BMP ", "MIDI").
std::string kind_name(uint32_t kind)
{
    std::string name = "\"";
    for (int shift = 24; shift >= 0; shift -= 8) {
        int c = (kind >> shift) & 0xff;
        name += (c >= 32 && c < 127) ? (char)c : '?';
    }
    return name + "\"";
}

// Sets the failure text for the object named where and returns false.
bool fail(std::string &why, const std::string &where, const std::string &what)
{
    why = where + ": " + what;
    return false;
}

// True when at least n bytes are left in the chunk; otherwise the failure.
bool need(const datafile_reader &r, int64_t n, std::string &why,
          const std::string &where, const char *what)
{
    if (n <= bytes_left(r))
        return true;
    return fail(why, where, std::string(what) + " is cut short (needs " + std::to_string(n) +
                " bytes, " + std::to_string(bytes_left(r)) + " left)");
}
