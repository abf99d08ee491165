// The desktop icon: four of the game's shaded balls in the sockets of a
// slate plate like the backdrop tile, drawn in the game's palette at four
// times the size and averaged down, so the edges are smooth, and written
// as RGBA PNG files. The library cannot write PNG, so the few lines of the
// format are here: stored deflate blocks need no compressor.
#include "data/icon.h"
#include "data/big_endian.h"
#include "data/builder.h"

#include <cmath>
#include <cstdio>
#include <string>

enum { ICON_SUPERSAMPLE = 4 };

// The balls of the icon, as fractions of its size: centre, colour.
static const float ICON_BALLS[4][3] = {
    { 0.32f, 0.32f, 0 }, { 0.68f, 0.32f, 1 }, { 0.32f, 0.68f, 4 }, { 0.68f, 0.68f, 2 }
};
static const float ICON_BALL_R = 0.155f;

// Distance from (x, y) to the inside edge of the rounded square from a to
// b with corner radius r: positive inside. Gives the outward normal too.
static float rounded_square_depth(float x, float y, float a, float b, float r, float *nx, float *ny)
{
    float cx = x < a + r ? a + r : (x > b - r ? b - r : x);
    float cy = y < a + r ? a + r : (y > b - r ? b - r : y);
    float dx = x - cx, dy = y - cy;
    if (dx != 0 || dy != 0) {
        float d = std::sqrt(dx * dx + dy * dy);
        *nx = dx / d;
        *ny = dy / d;
        return r - d;
    }
    // in the straight part: the nearest side decides
    float left = x - a, right = b - x, top = y - a, bottom = b - y;
    float m = std::fmin(std::fmin(left, right), std::fmin(top, bottom));
    *nx = m == left ? -1.0f : (m == right ? 1.0f : 0.0f);
    *ny = *nx != 0 ? 0.0f : (m == top ? -1.0f : 1.0f);
    return m + r;
}

// Slate shade 0..15 of the plate at (u, v) in icon units, or -1 outside.
static float plate_shade(float u, float v)
{
    float nx, ny;
    float depth = rounded_square_depth(u, v, 0.04f, 0.96f, 0.16f, &nx, &ny);
    if (depth < 0)
        return -1;
    float shade = 8.0f;
    if (depth < 0.045f)
        shade = 8.0f - 5.0f * (0.55f * nx + 0.65f * ny);   // bevel, lit from the upper left
    for (const float *ball : ICON_BALLS) {
        float dx = u - ball[0], dy = v - ball[1];
        float d = std::sqrt(dx * dx + dy * dy) / (ICON_BALL_R * 1.22f);
        float toward_light = -(0.55f * dx + 0.65f * dy) / (std::sqrt(dx * dx + dy * dy) + 1e-4f);
        if (d < 1.0f)
            shade = 4.8f - 2.2f * d * d * toward_light;       // the socket
        else if (d < 1.16f)
            shade = 9.0f + 2.6f * toward_light;               // its lip
        // the ball's shadow, toward the lower right
        float sx = u - ball[0] - 0.035f, sy = v - ball[1] - 0.045f;
        float s = std::sqrt(sx * sx + sy * sy) / ICON_BALL_R;
        if (s < 1.15f)
            shade -= 2.5f * (1.15f - s) / 1.15f + 0.8f;
    }
    if (shade < 1) shade = 1;
    if (shade > SLATE_COUNT - 1) shade = SLATE_COUNT - 1;
    return shade;
}

// Draws the icon in palette indices on a square bitmap (colour 0 outside).
static void draw_icon(BITMAP *bmp)
{
    int n = bmp->w;
    clear_bitmap(bmp);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            float s = plate_shade((x + 0.5f) / n, (y + 0.5f) / n);
            if (s >= 0)
                putpixel(bmp, x, y, SLATE_FIRST + (int)std::lround(s));
        }
    for (const float *ball : ICON_BALLS)
        draw_shaded_sphere(bmp, ball[0] * n, ball[1] * n, ICON_BALL_R * n, (int)ball[2], 0);
}

std::vector<uint8_t> make_icon_rgba(int size)
{
    PALETTE pal;
    make_palette(pal);
    int n = size * ICON_SUPERSAMPLE;
    BITMAP *big = create_bitmap_ex(8, n, n);
    draw_icon(big);
    std::vector<uint8_t> rgba(size * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int sum[3] = { 0, 0, 0 }, opaque = 0;
            for (int sy = 0; sy < ICON_SUPERSAMPLE; sy++)
                for (int sx = 0; sx < ICON_SUPERSAMPLE; sx++) {
                    int c = getpixel(big, x * ICON_SUPERSAMPLE + sx, y * ICON_SUPERSAMPLE + sy);
                    if (c == 0)
                        continue;
                    // the library's 6-bit to 8-bit scale
                    sum[0] += (pal[c].r << 2) | (pal[c].r >> 4);
                    sum[1] += (pal[c].g << 2) | (pal[c].g >> 4);
                    sum[2] += (pal[c].b << 2) | (pal[c].b >> 4);
                    opaque++;
                }
            uint8_t *p = &rgba[(y * size + x) * 4];
            for (int i = 0; i < 3; i++)
                p[i] = opaque ? (uint8_t)((sum[i] + opaque / 2) / opaque) : 0;
            int samples = ICON_SUPERSAMPLE * ICON_SUPERSAMPLE;
            p[3] = (uint8_t)((opaque * 255 + samples / 2) / samples);
        }
    destroy_bitmap(big);
    return rgba;
}

// CRC-32 of the PNG chunks (polynomial 0xEDB88320), continued from crc.
static uint32_t png_crc(uint32_t crc, const uint8_t *p, size_t n)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends one chunk: length, type, data and the CRC of type and data.
static void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    put_big_endian(out, (uint32_t)data.size(), 4);
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_big_endian(out, png_crc(0, &out[start], out.size() - start), 4);
}

static std::vector<uint8_t> encode_png_rgba(int w, int h, const std::vector<uint8_t> &rgba)
{
    // the rows, each behind filter byte 0
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + (size_t)y * w * 4, rgba.begin() + (size_t)(y + 1) * w * 4);
    }
    // a zlib stream of stored blocks, at most 65535 bytes each
    std::vector<uint8_t> z = { 0x78, 0x01 };
    size_t pos = 0;
    do {
        size_t len = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        z.push_back(pos + len == raw.size() ? 1 : 0);
        z.push_back((uint8_t)(len & 255));
        z.push_back((uint8_t)(len >> 8));
        z.push_back((uint8_t)(~len & 255));
        z.push_back((uint8_t)((~len >> 8) & 255));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
        pos += len;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_big_endian(z, (b << 16) | a, 4);

    std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<uint8_t> header;
    put_big_endian(header, (uint32_t)w, 4);
    put_big_endian(header, (uint32_t)h, 4);
    header.insert(header.end(), { 8, 6, 0, 0, 0 });   // 8 bits, RGBA, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

int write_icons(const char *dir)
{
    for (int size : ICON_SIZES) {
        std::string path = std::string(dir) + "/zentova-" + std::to_string(size) + ".png";
        std::vector<uint8_t> png = encode_png_rgba(size, size, make_icon_rgba(size));
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            return -1;
        size_t written = std::fwrite(png.data(), 1, png.size(), f);
        if (std::fclose(f) != 0 || written != png.size())
            return -1;
    }
    return 0;
}
