// The desktop icons that the data builder writes: each file is a valid PNG
// (signature, chunk CRCs, header, zlib stream with its Adler-32, every row
// filtered), read here by a reader of its own, and shows the plate and the
// balls: transparent corners, an opaque plate, and balls of their colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Decodes a PNG strictly by hand and then samples its pixels by relative position, so one set of
// checks serves three icon sizes. Chunks are walked first and their IDAT data joined, then the
// stored blocks are unpacked, checksummed and stripped of their filter bytes into rgba. The first
// failed check sets error and returns at once, leaving the pixels incomplete, so a caller must
// find error empty before it samples any.
struct png_image {
    std::string error;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

static uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint32_t crc32_of(const uint8_t *p, size_t n)
{
    static uint32_t table[256];
    // Entry 0 is zero even in a built table, so entry 1 is what tells whether the table has been
    // filled.
    if (!table[1])
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++)
        c = table[(c ^ p[i]) & 255] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Reads an 8-bit RGBA PNG whose zlib stream holds stored blocks only.
static png_image read_png(const std::string &path)
{
    png_image img;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const uint8_t SIGNATURE[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (f.size() < 8 || !std::equal(SIGNATURE, SIGNATURE + 8, f.begin()))
        return img.error = "no PNG signature", img;
    std::vector<uint8_t> z;
    bool ended = false;
    for (size_t pos = 8; !ended;) {
        // Length, type and CRC take four bytes each, so even an empty chunk needs 12; this must
        // pass before the length is read.
        if (pos + 12 > f.size())
            return img.error = "chunk past the end", img;
        uint32_t len = be32(&f[pos]);
        if (pos + 12 + len > f.size())
            return img.error = "chunk past the end", img;
        std::string type(f.begin() + pos + 4, f.begin() + pos + 8);
        // The CRC covers the type and the data but not the length field, hence the start at pos +
        // 4 and the len + 4 bytes.
        if (crc32_of(&f[pos + 4], len + 4) != be32(&f[pos + 8 + len]))
            return img.error = "bad CRC in " + type, img;
        const uint8_t *d = &f[pos + 8];
        if (type == "IHDR") {
            if (len != 13 || d[8] != 8 || d[9] != 6 || d[10] || d[11] || d[12])
                return img.error = "not 8-bit RGBA without interlace", img;
            img.w = (int)be32(d);
            img.h = (int)be32(d + 4);
        } else if (type == "IDAT") {
            // The zlib stream may be split between chunks at any byte, so it is parsed only once
            // all of them are joined.
            z.insert(z.end(), d, d + len);
        } else if (type == "IEND") {
            ended = true;
        }
        pos += 12 + len;
        if (ended && pos != f.size())
            return img.error = "bytes after IEND", img;
    }
    // Two header bytes and four of Adler-32 are the minimum. Read big-endian, the header must
    // divide by 31: 0x78 0x01 is 30721, or 31 * 991.
    if (z.size() < 6 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[0] & 15) != 8)
        return img.error = "bad zlib header", img;
    std::vector<uint8_t> raw;
    size_t pos = 2;
    for (bool last = false; !last;) {
        if (pos + 5 > z.size())
            return img.error = "deflate stream cut", img;
        last = z[pos] & 1;
        if ((z[pos] >> 1) & 3)
            return img.error = "a block that is not stored", img;
        // These lengths are little-endian, unlike the PNG fields, and nlen is the complement of
        // len: 5 is stored as 05 00 FA FF.
        unsigned len = z[pos + 1] | z[pos + 2] << 8, nlen = z[pos + 3] | z[pos + 4] << 8;
        if ((len ^ 0xFFFF) != nlen || pos + 5 + len > z.size())
            return img.error = "bad stored block length", img;
        raw.insert(raw.end(), z.begin() + pos + 5, z.begin() + pos + 5 + len);
        pos += 5 + len;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw)
        a = (a + c) % 65521, b = (b + a) % 65521;
    if (pos + 4 != z.size() || be32(&z[pos]) != (b << 16 | a))
        return img.error = "bad Adler-32", img;
    // Each row has one filter byte before its pixels: a width of 48 gives 193 bytes.
    size_t row = (size_t)img.w * 4 + 1;
    if (raw.size() != row * img.h)
        return img.error = "pixel data of the wrong size", img;
    for (int y = 0; y < img.h; y++) {
        if (raw[y * row] != 0)
            return img.error = "a row with a filter other than none", img;
        img.rgba.insert(img.rgba.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
    }
    return img;
}

// u and v are fractions from 0 up to but not including 1. At size 48, 0.34 gives column or row 16
// and 0.99 gives 47, the last.
static const uint8_t *pixel(const png_image &img, float u, float v)
{
    return &img.rgba[((int)(v * img.h) * img.w + (int)(u * img.w)) * 4];
}

TEST(Icon, EachSizeIsAValidPngOfThePlateAndItsBalls)
{
    for (int size : { 48, 64, 128 }) {
        SCOPED_TRACE(size);
        png_image img = read_png(ZENTOVA_BUILD_DIR "/zentova-" + std::to_string(size) + ".png");
        // Has to stop the test here, since pixel() would index an empty or partial rgba after a
        // failed read.
        ASSERT_EQ(img.error, "");
        ASSERT_EQ(img.w, size);
        ASSERT_EQ(img.h, size);
        // the rounded corners are clear, the plate between the balls is solid
        for (float u : { 0.0f, 0.99f })
            for (float v : { 0.0f, 0.99f })
                EXPECT_EQ(pixel(img, u, v)[3], 0);
        EXPECT_EQ(pixel(img, 0.5f, 0.5f)[3], 255);
        EXPECT_EQ(pixel(img, 0.5f, 0.05f)[3], 255);
        // red upper left, yellow upper right, blue lower left, green lower right
        const uint8_t *red = pixel(img, 0.34f, 0.34f), *yellow = pixel(img, 0.7f, 0.34f);
        const uint8_t *blue = pixel(img, 0.34f, 0.7f), *green = pixel(img, 0.7f, 0.7f);
        // The sum is an int, so adding 60 to a bright channel does not wrap at 255.
        EXPECT_GT(red[0], red[1] + 60);
        EXPECT_GT(yellow[1], yellow[2] + 60);
        EXPECT_GT(yellow[0], yellow[2] + 60);
        EXPECT_GT(blue[2], blue[0] + 60);
        EXPECT_GT(green[1], green[0] + 60);
        EXPECT_GT(green[1], green[2] + 30);
    }
}
