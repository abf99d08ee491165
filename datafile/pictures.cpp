// The checks of the pictures, the font and the palette of data.dat: their
// stored contents before loading, the loaded picture and palette after.
#include "datafile/reader.h"

static const int64_t MAX_FONT_GLYPHS = 0x110000;
// The library keeps a glyph's width and height in 16-bit signed numbers.
static const int MAX_GLYPH_SIZE = 32767;

// Bytes per pixel of a stored bitmap of the given depth, or 0 for a depth
// the library cannot read.
static int stored_pixel_bytes(int bits)
{
    switch (bits) {
    case 8: return 1;
    case 15: case 16: return 2;
    case 24: case 32: return 3;
    case -32: return 4;
    default: return 0;
    }
}

// Checks the contents of a bitmap-like object: depth, width, height and
// exactly the pixel bytes they call for.
bool check_bitmap_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 6, why, where, "bitmap header"))
        return false;
    int bits = read_s16(r);
    int w = read_u16(r);
    int h = read_u16(r);
    int pixel_bytes = stored_pixel_bytes(bits);
    if (pixel_bytes == 0)
        return fail(why, where, "bitmap has an unknown colour depth " + std::to_string(bits));
    int64_t data = (int64_t)w * h * pixel_bytes;
    if (data != bytes_left(r))
        return fail(why, where, "bitmap of " + std::to_string(w) + "x" + std::to_string(h) +
                    " needs " + std::to_string(data) + " pixel bytes but its chunk holds " +
                    std::to_string(bytes_left(r)));
    r.pos = r.end;
    return true;
}

// Checks an RLE sprite: only 8-bit ones are read as a plain block.
bool check_rle_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 10, why, where, "RLE sprite header"))
        return false;
    int bits = read_s16(r);
    read_u16(r);
    read_u16(r);
    uint32_t size = read_u32(r);
    if (bits != 8)
        return fail(why, where, "RLE sprite of depth " + std::to_string(bits) + " is not supported");
    if ((int64_t)size != bytes_left(r))
        return fail(why, where, "RLE sprite size disagrees with its chunk");
    r.pos = r.end;
    return true;
}

// Checks a font in the library's current format: ranges of glyphs, each
// glyph a width, a height and its pixel bytes.
bool check_font_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 4, why, where, "font header"))
        return false;
    int old_size = read_s16(r);
    if (old_size != 0)
        return fail(why, where, "font is in an old format (size " + std::to_string(old_size) + ")");
    int ranges = read_u16(r);
    if (ranges == 0)
        return fail(why, where, "font has no character ranges");
    int font_depth = 0;
    for (int range = 0; range < ranges; range++) {
        if (!need(r, 9, why, where, "font range header"))
            return false;
        int depth = read_u8(r);
        int64_t first = (int32_t)read_u32(r);
        int64_t last = (int32_t)read_u32(r);
        int64_t glyphs = last + 1 - first;
        if (first < 0 || glyphs < 1 || glyphs > MAX_FONT_GLYPHS)
            return fail(why, where, "font range " + std::to_string(range) + " has a bad character span");
        bool mono = depth == 1 || depth == 255;
        if (mono)
            depth = 1;
        if (depth == 0)
            depth = 8;
        // The library gives a whole font the drawing code of its last
        // range, so a font that mixes kinds draws one kind as the other.
        if (range == 0)
            font_depth = depth;
        if (depth != font_depth)
            return fail(why, where, "font mixes ranges of depth " + std::to_string(font_depth) + " and " +
                        std::to_string(depth) + " (a font's ranges must all be of one kind)");
        int pixel_bytes = mono ? 0 : stored_pixel_bytes(depth);
        if (!mono && pixel_bytes == 0)
            return fail(why, where, "font range " + std::to_string(range) + " has an unknown depth " +
                        std::to_string(depth));
        for (int64_t g = 0; g < glyphs; g++) {
            if (!need(r, 4, why, where, "font glyph header"))
                return false;
            int w = read_u16(r);
            int h = read_u16(r);
            if (w > MAX_GLYPH_SIZE || h > MAX_GLYPH_SIZE)
                return fail(why, where, "font glyph of " + std::to_string(w) + "x" + std::to_string(h) +
                            " is larger than a font can hold (" + std::to_string(MAX_GLYPH_SIZE) + ")");
            int64_t data = mono ? (int64_t)((w + 7) / 8) * h : (int64_t)w * h * pixel_bytes;
            if (!need(r, data, why, where, "font glyph"))
                return false;
            r.pos += (long)data;
        }
    }
    if (bytes_left(r) != 0)
        return fail(why, where, "font is followed by " + std::to_string(bytes_left(r)) + " stray bytes");
    return true;
}

// Checks a loaded bitmap: 8-bit and not empty. Any size draws safely:
// the library clips every sprite to the bitmap it is drawn on.
bool check_picture(const DATAFILE &object, int index, std::string &why)
{
    const BITMAP *bmp = (const BITMAP *)object.dat;
    std::string where = "object " + std::to_string(index);
    if (bitmap_color_depth((BITMAP *)bmp) != 8)
        return fail(why, where, "picture is not 8-bit");
    if (bmp->w < 1 || bmp->h < 1)
        return fail(why, where, "picture is empty");
    return true;
}

// Checks a loaded palette: exactly one palette of bytes, every entry 0..63.
bool check_palette(const DATAFILE &object, const std::string &where, std::string &why)
{
    if (object.size != (long)sizeof(PALETTE))
        return fail(why, where, "palette holds " + std::to_string(object.size) +
                    " bytes, a palette is " + std::to_string(sizeof(PALETTE)));
    const RGB *palette = (const RGB *)object.dat;
    for (int i = 0; i < PAL_SIZE; i++)
        if (palette[i].r > 63 || palette[i].g > 63 || palette[i].b > 63)
            return fail(why, where, "palette entry " + std::to_string(i) + " is above 63");
    return true;
}
