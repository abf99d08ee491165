// The data builder: the data.dat of the build, loaded by the library, holds
// every object the game reads with the kinds and sizes it relies on, its
// colours and font fit the screens, and every build writes the same bytes.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/colors.h"
#include "common/data_index.h"
#include "data/builder.h"
#include "data/datafile_writer.h"
#include "data/game_data.h"
#include "data/sound_data.h"

// Loads the built data file once for the whole suite and measures what the screens and the sound
// code rely on: object kinds and sizes, palette contrast, font widths, ball colours and marks,
// samples and music. The tests share that one loaded file and only read it, so their order does
// not matter. Pictures are compared as palette indices, and the contrast helpers turn those into
// luminance. The sound test makes the samples and tunes afresh and compares them with the loaded
// objects. The last test leaves the loaded file alone and compares whole files from two new builds
// with those in the build directory.
static const char *const BUILT_DATA = ZENTOVA_BUILD_DIR "/data.dat";

class DataBuilder : public ::testing::Test {
protected:
    static DATAFILE *data;

    static void SetUpTestSuite()
    {
        // SYSTEM_NONE gives the library without a display, which is enough for data files and
        // memory bitmaps. The depth is set before loading because the loader may convert pictures
        // to the current depth, and the tests need raw palette indices.
        install_allegro(SYSTEM_NONE, &errno, atexit);
        set_color_depth(8);
        data = load_datafile(BUILT_DATA);
    }

    static void TearDownTestSuite()
    {
        unload_datafile(data);
        data = nullptr;
    }

    // A fatal failure in SetUp skips the test body, so the tests can index data without checking
    // it again.
    void SetUp() override { ASSERT_NE(data, nullptr) << BUILT_DATA << " did not load"; }

    static BITMAP *bitmap(int index) { return (BITMAP *)data[index].dat; }
    static FONT *game_font() { return (FONT *)data[DAT_FONT].dat; }
    static RGB *palette() { return (RGB *)data[DAT_PALETTE].dat; }
};

DATAFILE *DataBuilder::data = nullptr;

// Relative luminance (sRGB, as for contrast ratios) of a palette entry,
// with the library's 6-bit to 8-bit scale.
static double luminance(const RGB &c)
{
    // The 6-bit value is widened by repeating its top bits, so 63 gives 252 | 3 = 255 and 32 gives
    // 128 | 2 = 130. The sRGB curve is then undone, with its straight part near black.
    auto channel = [](int v6) {
        double v = ((v6 << 2) | (v6 >> 4)) / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

static double contrast(const RGB &a, const RGB &b)
{
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. White on black gives 1.05 / 0.05 = 21.
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

static std::vector<char> file_bytes(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, so a caller must check for that before
    // taking two equal results as a match.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The object table against the file the library loaded: every index with
// its kind, its name and, for pictures, the size the screens use.
TEST_F(DataBuilder, EveryIndexHasItsKindNameAndSize)
{
    for (const data_object &e : DATA_OBJECTS) {
        EXPECT_EQ(data[e.index].type, e.kind) << "index " << e.index;
        EXPECT_STREQ(get_datafile_property(&data[e.index], DAT_NAME), e.name);
        if (e.kind == OBJECT_BITMAP) {
            EXPECT_EQ(bitmap(e.index)->w, e.w) << e.name;
            EXPECT_EQ(bitmap(e.index)->h, e.h) << e.name;
            EXPECT_EQ(bitmap_color_depth(bitmap(e.index)), 8) << e.name;
        }
    }
    // The library closes a loaded file with a DAT_END entry. Finding it at DAT_COUNT shows that no
    // object follows the last index the game knows.
    EXPECT_EQ(data[DAT_COUNT].type, DAT_END);
}

TEST_F(DataBuilder, PicturesHaveTheSizesTheScreensUse)
{
    // The loop needs the balls and the tile to keep consecutive indices, with nothing between them
    // that is not a 20 x 20 picture.
    for (int i = DAT_BALL_0; i <= DAT_TILE; i++) {
        EXPECT_EQ(bitmap(i)->w, 20);
        EXPECT_EQ(bitmap(i)->h, 20);
    }
    for (int i = DAT_BALL_0; i <= DAT_BALL_7; i++) {
        // transparent around the sphere, solid in the middle
        EXPECT_EQ(getpixel(bitmap(i), 0, 0), 0);
        EXPECT_EQ(getpixel(bitmap(i), 19, 19), 0);
        // These two points lie near the left and the bottom edge, so a sphere drawn too small or
        // off centre fails here.
        EXPECT_NE(getpixel(bitmap(i), 2, 10), 0);
        EXPECT_NE(getpixel(bitmap(i), 9, 18), 0);
    }
    // Index 0 is the transparent one in 8-bit pictures, so a single such pixel would leave a hole
    // in the tile.
    int tile_holes = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            tile_holes += getpixel(bitmap(DAT_TILE), x, y) == 0;
    EXPECT_EQ(tile_holes, 0);

    EXPECT_EQ(bitmap(DAT_SPLASH)->w, 640);
    EXPECT_EQ(bitmap(DAT_SPLASH)->h, 480);

    // the menu repaints from y 240 and the screens write over its top rows
    BITMAP *panel = bitmap(DAT_PANEL_PICTURE);
    EXPECT_LE(panel->w, 610);
    // The height may be 239 at most: a picture starting at y 1 then ends on y 239, just above the
    // repainted part.
    EXPECT_LE(1 + panel->h, 240);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < panel->w; x++)
            ASSERT_EQ(getpixel(panel, x, y), 0) << "panel pixel " << x << "," << y;
}

TEST_F(DataBuilder, PaletteGivesReadableText)
{
    RGB *pal = palette();
    const int fixed[] = { COLOR_TEXT, COLOR_OUTLINE, COLOR_OUTLINE_GO, COLOR_PAPER, COLOR_GAME_FILL };
    for (int a : fixed)
        for (int b : fixed) {
            // Takes each pair once, with the lower index first.
            if (a >= b)
                continue;
            int distance = std::abs(pal[a].r - pal[b].r) + std::abs(pal[a].g - pal[b].g)
                           + std::abs(pal[a].b - pal[b].b);
            // The distance adds up three 6-bit differences: 3 in every channel makes 9 and passes,
            // while 8 in a single channel fails.
            EXPECT_GT(distance, 8) << a << " and " << b << " look alike";
        }
    // Checked before any luminance is taken, since the widening in luminance() holds only for
    // values up to 63.
    for (int i = 0; i < PAL_SIZE; i++)
        ASSERT_TRUE(pal[i].r < 64 && pal[i].g < 64 && pal[i].b < 64) << "entry " << i;
    // Exact equality works because a zero channel gives exactly 0; entry 0 must be pure black.
    EXPECT_EQ(luminance(pal[0]), 0.0);

    EXPECT_GE(contrast(pal[COLOR_TEXT], pal[COLOR_PAPER]), 7.0);
    EXPECT_GE(contrast(pal[COLOR_TEXT], pal[COLOR_GAME_FILL]), 7.0);
    // outlines stand apart from the text they frame
    EXPECT_GE(contrast(pal[COLOR_TEXT], pal[COLOR_OUTLINE]), 3.0);
    EXPECT_GE(contrast(pal[COLOR_TEXT], pal[COLOR_OUTLINE_GO]), 3.0);
    // the menu brackets are drawn in the outline colour on the paper
    EXPECT_GE(contrast(pal[COLOR_PAPER], pal[COLOR_OUTLINE]), 3.0);
    // the cursor ring is drawn in the outline colour over the tile's sockets
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_GE(contrast(pal[COLOR_OUTLINE], pal[getpixel(bitmap(DAT_TILE), x, y)]), 1.5)
                << "tile pixel " << x << "," << y;
    // the left panel's texts stand on the tile, so on every one of its pixels
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_GE(contrast(pal[COLOR_TEXT], pal[getpixel(bitmap(DAT_TILE), x, y)]), 4.5)
                << "tile pixel " << x << "," << y;
}

TEST_F(DataBuilder, FontCoversAsciiAndFitsTheScreens)
{
    FONT *f = game_font();
    EXPECT_TRUE(is_mono_font(f));
    // Range -1 asks for the first and last character of the whole font, not of one of its ranges.
    EXPECT_LE(get_font_range_begin(f, -1), 32);
    EXPECT_GE(get_font_range_end(f, -1), 126);
    for (int c = 32; c <= 126; c++) {
        char s[2] = { (char)c, 0 };
        EXPECT_GT(text_length(f, s), 0) << "character " << c;
    }
    EXPECT_LE(text_height(f), 14);
    EXPECT_GE(text_height(f), 10);

    // 80 and 185 are added as the left edge of the text, so a line from x 80 may be at most 559
    // pixels wide and one from x 185 at most 454.
    EXPECT_LT(80 + text_length(f, "as setas cima/baixo para rolar a coluna, e espaco para rolar a linha"), 640);
    EXPECT_LT(80 + text_length(f, "Use as setas direita/esquerda para mover o cursor"), 640);
    EXPECT_LT(185 + text_length(f, "Alinhe 7 bolas de mesma cor e ganhe 100 pontos"), 640);
    EXPECT_LE(text_length(f, "Pontos : 99999"), 120);
    EXPECT_LE(text_length(f, "Bolas  : 99999"), 120);

    // a single-colour font draws in the colour it is given
    BITMAP *b = create_bitmap_ex(8, 100, 20);
    // A new bitmap holds undefined pixels. Clearing it, and drawing with background -1
    // (transparent), leaves 0 wherever the font puts no ink.
    clear_bitmap(b);
    textout_ex(b, f, "Zentova gj", 2, 2, COLOR_TEXT, -1);
    int ink = 0, other = 0;
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++) {
            int c = getpixel(b, x, y);
            ink += c == COLOR_TEXT;
            other += c != 0 && c != COLOR_TEXT;
        }
    // Without a minimum of ink, a font that draws nothing would pass the check for stray colours.
    EXPECT_GT(ink, 40);
    EXPECT_EQ(other, 0);
    destroy_bitmap(b);
}

TEST_F(DataBuilder, EveryBallHasItsOwnHueAndMark)
{
    RGB *pal = palette();
    double mean[8][3] = {};
    int shades[8][20][20];
    for (int k = 0; k < 8; k++) {
        BITMAP *b = bitmap(DAT_BALL_0 + k);
        int n = 0;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                int c = getpixel(b, x, y);
                // -1 marks a transparent pixel, so it differs from every shade, 0 to 15, when two
                // maps are compared.
                shades[k][y][x] = -1;
                if (!c)
                    continue;
                mean[k][0] += pal[c].r;
                mean[k][1] += pal[c].g;
                mean[k][2] += pal[c].b;
                n++;
                // every ball pixel is a shade of that ball's own ramp
                ASSERT_GE(c, ball_shade(k, 0));
                ASSERT_LE(c, ball_shade(k, 15));
                shades[k][y][x] = c - ball_shade(k, 0);
            }
        // A ball has 400 pixels to fill; a disc of radius 9 covers about 254 of them.
        EXPECT_GT(n, 250) << "ball " << k << " is too small";
        for (double &m : mean[k])
            m /= n;
    }
    for (int a = 0; a < 8; a++)
        for (int b = a + 1; b < 8; b++) {
            double d = std::fabs(mean[a][0] - mean[b][0]) + std::fabs(mean[a][1] - mean[b][1])
                       + std::fabs(mean[a][2] - mean[b][2]);
            EXPECT_GT(d, 12.0) << "balls " << a << " and " << b << " have alike colours";
            // the spheres share their shading, so the shade maps differ by the marks
            int differ = 0;
            // Shades are counted from the start of each ball's own ramp, so a different hue alone
            // adds nothing here.
            for (int y = 0; y < 20; y++)
                for (int x = 0; x < 20; x++)
                    differ += shades[a][y][x] != shades[b][y][x];
            EXPECT_GE(differ, 6) << "balls " << a << " and " << b << " have alike marks";
        }
}

TEST_F(DataBuilder, SoundsKeepTheirSamplesAndTracks)
{
    const struct {
        int index;
        sample_data made;
    } samples[] = { { DAT_MATCH_SOUND, make_match_sample() }, { DAT_MOVE_SOUND, make_move_sample() } };
    for (const auto &s : samples) {
        SAMPLE *loaded = (SAMPLE *)data[s.index].dat;
        // Width and length are fatal checks because the loop below reads the data as 16-bit
        // frames, up to the length of the made sample.
        ASSERT_EQ(loaded->bits, 16);
        EXPECT_FALSE(loaded->stereo);
        EXPECT_EQ(loaded->freq, s.made.freq);
        ASSERT_EQ(loaded->len, s.made.frames.size());
        const unsigned short *frames = (const unsigned short *)loaded->data;
        // The library keeps 16-bit samples unsigned, with silence at 32768: a made frame of -32768
        // becomes 0, and 0 becomes 32768.
        for (size_t i = 0; i < s.made.frames.size(); i++)
            ASSERT_EQ(frames[i], (unsigned short)(s.made.frames[i] + 32768)) << "frame " << i;
    }
    // the MIDI objects hold the tracks of the Standard MIDI Files, whole
    const struct {
        int index;
        std::vector<uint8_t> smf;
    } pieces[] = { { DAT_GAME_MUSIC, make_game_music() }, { DAT_MENU_MUSIC, make_menu_music() } };
    for (const auto &p : pieces) {
        MIDI *m = (MIDI *)data[p.index].dat;
        // Numbers in a MIDI file have their high byte first: bytes 01 and E0 would make 480.
        EXPECT_EQ(m->divisions, (p.smf[12] << 8) | p.smf[13]);
        // Starts with the 14 bytes of the file header; each track adds its 8-byte chunk header and
        // its data. The sum equals the file size only if no track lost or gained a byte.
        size_t bytes = 14;
        int tracks = 0;
        for (int t = 0; t < MIDI_TRACKS; t++) {
            if (!m->track[t].len)
                continue;
            tracks++;
            bytes += 8 + m->track[t].len;
            // A track must close with the end-of-track event, FF 2F 00, in its last three bytes.
            const unsigned char *end = m->track[t].data + m->track[t].len - 3;
            EXPECT_TRUE(end[0] == 0xFF && end[1] == 0x2F && end[2] == 0x00) << "track " << t << " has no end";
        }
        EXPECT_EQ(tracks, (p.smf[10] << 8) | p.smf[11]);
        EXPECT_EQ(bytes, p.smf.size());
    }
}

TEST_F(DataBuilder, EveryBuildWritesTheSameBytes)
{
    // These are writable arrays because mkdtemp puts the name it chose over the X characters.
    char first[] = "/tmp/zentova_data_XXXXXX", second[] = "/tmp/zentova_data_XXXXXX";
    ASSERT_NE(mkdtemp(first), nullptr);
    ASSERT_NE(mkdtemp(second), nullptr);
    ASSERT_EQ(write_game_data(first), 0);
    ASSERT_EQ(write_game_data(second), 0);
    for (const char *name : { "/data.dat", "/game.mid", "/menu.mid" }) {
        std::vector<char> a = file_bytes(std::string(first) + name);
        std::vector<char> b = file_bytes(std::string(second) + name);
        std::vector<char> built = file_bytes(std::string(ZENTOVA_BUILD_DIR) + name);
        // Two missing files would compare equal, so the first must hold something.
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == b) << name << " differs between two builds";
        EXPECT_TRUE(a == built) << name << " differs from the one make_data wrote";
        // The files go first, since rmdir removes only an empty directory.
        std::remove((std::string(first) + name).c_str());
        std::remove((std::string(second) + name).c_str());
    }
    rmdir(first);
    rmdir(second);
}
