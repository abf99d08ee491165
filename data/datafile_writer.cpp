// The datafile writer and the object encoders.
#include "data/datafile_writer.h"

#include <cstdio>
#include <cstring>

#include "data/big_endian.h"

// Big-endian numbers, as the datafile stores them.
static void put16(std::vector<uint8_t> &v, int x)
{
    put_big_endian(v, (uint32_t)x, 2);
}

static void put32(std::vector<uint8_t> &v, uint32_t x)
{
    put_big_endian(v, x, 4);
}

// BITMAP: depth, width, height, then the rows of 8-bit pixels.
std::vector<uint8_t> bitmap_object(BITMAP *bmp)
{
    std::vector<uint8_t> v;
    put16(v, 8);
    put16(v, bmp->w);
    put16(v, bmp->h);
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++)
            v.push_back((uint8_t)getpixel(bmp, x, y));
    return v;
}

// PAL: 256 entries of red, green, blue (0..63) and a zero pad byte.
std::vector<uint8_t> palette_object(const RGB *pal)
{
    std::vector<uint8_t> v;
    for (int i = 0; i < PAL_SIZE; i++) {
        v.push_back(pal[i].r);
        v.push_back(pal[i].g);
        v.push_back(pal[i].b);
        v.push_back(0);
    }
    return v;
}

// FONT, the format of 3.9 and later: height 0, one range per range of the
// font, each a mono flag, its first and last character and every glyph's
// width, height and rows of bits (leftmost pixel in the high bit). The
// glyphs are read back by drawing each character with the font itself.
std::vector<uint8_t> font_object(FONT *font)
{
    std::vector<uint8_t> v;
    int ranges = get_font_ranges(font);
    int h = text_height(font);
    put16(v, 0);
    put16(v, ranges);
    BITMAP *cell = create_bitmap_ex(8, 64, h);
    for (int r = 0; r < ranges; r++) {
        int first = get_font_range_begin(font, r), last = get_font_range_end(font, r);
        v.push_back(1);
        put32(v, (uint32_t)first);
        put32(v, (uint32_t)last);
        for (int c = first; c <= last; c++) {
            char text[2] = { (char)c, 0 };
            int w = text_length(font, text);
            clear_bitmap(cell);
            textout_ex(cell, font, text, 0, 0, 1, -1);
            put16(v, w);
            put16(v, h);
            for (int y = 0; y < h; y++)
                for (int bx = 0; bx < (w + 7) / 8; bx++) {
                    int byte = 0;
                    for (int b = 0; b < 8; b++)
                        if (bx * 8 + b < w && getpixel(cell, bx * 8 + b, y))
                            byte |= 0x80 >> b;
                    v.push_back((uint8_t)byte);
                }
        }
    }
    destroy_bitmap(cell);
    return v;
}

// Reads a big-endian number of n bytes at p.
static uint32_t read_be(const uint8_t *p, int n)
{
    uint32_t x = 0;
    for (int i = 0; i < n; i++)
        x = (x << 8) | p[i];
    return x;
}

// MIDI: the divisions of the Standard MIDI File and its tracks in 32
// slots (length, then the track's bytes; empty slots have length 0). A
// file that is not SMF gives an empty result.
std::vector<uint8_t> midi_object(const std::vector<uint8_t> &smf)
{
    std::vector<uint8_t> v;
    if (smf.size() < 14 || std::memcmp(smf.data(), "MThd", 4) != 0)
        return v;
    uint32_t header_len = read_be(&smf[4], 4);
    int divisions = (int)read_be(&smf[12], 2);
    std::vector<std::vector<uint8_t>> tracks;
    size_t pos = 8 + header_len;
    while (pos + 8 <= smf.size()) {
        uint32_t len = read_be(&smf[pos + 4], 4);
        if (pos + 8 + len > smf.size())
            return std::vector<uint8_t>();
        if (std::memcmp(&smf[pos], "MTrk", 4) == 0)
            tracks.emplace_back(smf.begin() + pos + 8, smf.begin() + pos + 8 + len);
        pos += 8 + len;
    }
    if (tracks.empty() || tracks.size() > MIDI_TRACKS)
        return std::vector<uint8_t>();
    put16(v, divisions);
    for (int t = 0; t < MIDI_TRACKS; t++) {
        if (t < (int)tracks.size()) {
            put32(v, (uint32_t)tracks[t].size());
            v.insert(v.end(), tracks[t].begin(), tracks[t].end());
        } else {
            put32(v, 0);
        }
    }
    return v;
}

// SAMP: bits (16; negative would mean stereo), frequency, length in
// frames, then the frames as the library keeps 16-bit sound: unsigned
// (signed value + 32768), low byte first.
std::vector<uint8_t> sample_object(const sample_data &sample)
{
    std::vector<uint8_t> v;
    put16(v, 16);
    put16(v, sample.freq);
    put32(v, (uint32_t)sample.frames.size());
    for (int16_t f : sample.frames) {
        uint16_t u = (uint16_t)(f + 32768);
        v.push_back((uint8_t)u);
        v.push_back((uint8_t)(u >> 8));
    }
    return v;
}

// A nested file: the object count, then each object as in the file itself.
std::vector<uint8_t> nested_file_object(const std::vector<datafile_object> &objects)
{
    std::vector<uint8_t> v;
    put32(v, (uint32_t)objects.size());
    for (const datafile_object &o : objects) {
        put32(v, DAT_PROPERTY);
        put32(v, DAT_NAME);
        put32(v, (uint32_t)o.name.size());
        v.insert(v.end(), o.name.begin(), o.name.end());
        put32(v, (uint32_t)o.type);
        put32(v, (uint32_t)o.data.size());
        put32(v, (uint32_t)o.data.size());
        v.insert(v.end(), o.data.begin(), o.data.end());
    }
    return v;
}

// The datafile: F_NOPACK_MAGIC (written by the '!' mode), DAT_MAGIC, the
// object count, then each object as its NAME property, kind, sizes and
// contents.
int write_datafile(const char *path, const std::vector<datafile_object> &objects)
{
    PACKFILE *f = pack_fopen(path, F_WRITE_NOPACK);
    if (!f)
        return -1;
    pack_mputl(DAT_MAGIC, f);
    pack_mputl((long)objects.size(), f);
    for (const datafile_object &o : objects) {
        pack_mputl(DAT_PROPERTY, f);
        pack_mputl(DAT_NAME, f);
        pack_mputl((long)o.name.size(), f);
        pack_fwrite(o.name.data(), (long)o.name.size(), f);
        pack_mputl(o.type, f);
        pack_mputl((long)o.data.size(), f);
        pack_mputl((long)o.data.size(), f);
        pack_fwrite(o.data.data(), (long)o.data.size(), f);
    }
    int failed = pack_ferror(f);
    if (pack_fclose(f) != 0)
        failed = 1;
    return failed ? -1 : 0;
}

int write_file_bytes(const char *path, const std::vector<uint8_t> &bytes)
{
    PACKFILE *f = pack_fopen(path, F_WRITE);
    if (!f)
        return -1;
    pack_fwrite(bytes.data(), (long)bytes.size(), f);
    int failed = pack_ferror(f);
    if (pack_fclose(f) != 0)
        failed = 1;
    return failed ? -1 : 0;
}
