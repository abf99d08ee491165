// A cursor over the bytes of data.dat held in memory, the failure texts
// every check writes, and the checks of each object kind that the walk of
// the file's layout (layout.cpp) calls. Numbers are big-endian.
#pragma once

#include <cstdint>
#include <string>

#include <allegro.h>

// A cursor over one chunk of the file: bytes[pos..end) are left to read.
struct datafile_reader {
    const unsigned char *bytes;
    long pos;
    long end;
};

inline long bytes_left(const datafile_reader &r)
{
    return r.end - r.pos;
}

inline uint32_t read_u32(datafile_reader &r)
{
    const unsigned char *p = r.bytes + r.pos;
    r.pos += 4;
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

inline int read_u16(datafile_reader &r)
{
    const unsigned char *p = r.bytes + r.pos;
    r.pos += 2;
    return (p[0] << 8) | p[1];
}

inline int read_s16(datafile_reader &r)
{
    return (int16_t)(uint16_t)read_u16(r);
}

inline int read_u8(datafile_reader &r)
{
    return r.bytes[r.pos++];
}

// The four letters of an object kind, for messages ("BMP ", "MIDI").
std::string kind_name(uint32_t kind);

// Sets the failure text for the object named where and returns false.
bool fail(std::string &why, const std::string &where, const std::string &what);

// True when at least n bytes are left in the chunk; otherwise the failure.
bool need(const datafile_reader &r, int64_t n, std::string &why,
          const std::string &where, const char *what);

// The contents of one object of each kind the library's loader reads field
// by field, r covering exactly the object's chunk (pictures.cpp,
// samples.cpp, music.cpp).
bool check_bitmap_contents(datafile_reader &r, std::string &why, const std::string &where);
bool check_rle_contents(datafile_reader &r, std::string &why, const std::string &where);
bool check_font_contents(datafile_reader &r, std::string &why, const std::string &where);
bool check_sample_contents(datafile_reader &r, std::string &why, const std::string &where);
bool check_midi_contents(datafile_reader &r, std::string &why, const std::string &where);

// After loading (loaded_data.cpp): a picture 8-bit and not empty, a full
// palette of 6-bit entries, music with some event after a pause.
bool check_picture(const DATAFILE &object, int index, std::string &why);
bool check_palette(const DATAFILE &object, const std::string &where, std::string &why);
bool midi_takes_time(const MIDI *midi);
