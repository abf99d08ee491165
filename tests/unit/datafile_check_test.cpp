// The check of data.dat: a small game-shaped data file written here byte by
// byte, damaged in many ways, must be refused before the library sees it;
// whatever the check lets through must load without a crash and be judged
// by the kind check.
#include <gtest/gtest.h>

#include <allegro.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/data_index.h"
#include "datafile/datafile_check.h"

// Bytes are unsigned, so values such as 0x90 or 0xff keep their worth when compared with or
// shifted into wider numbers.
typedef std::vector<unsigned char> bytes;

// Appends v with its top byte first, the order the data file format uses whatever the host's own
// order: 32 becomes 00 00 00 20.
static void put32(bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((v >> shift) & 0xff);
}

// The 16-bit counterpart, also high byte first. Single-byte damage in the tests relies on this:
// the low byte of a field is at its offset plus 1.
static void put16(bytes &b, int v)
{
    b.push_back((v >> 8) & 0xff);
    b.push_back(v & 0xff);
}

static void append(bytes &b, const bytes &more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// One object: an optional name property, kind, both sizes, contents.
static bytes object_bytes(uint32_t kind, const bytes &contents, const char *name = nullptr)
{
    bytes b;
    if (name) {
        // A property goes before the object it describes: marker, property id, length, then the
        // text without a terminating zero. "OBJ" therefore takes 12 + 3 bytes, which object_offset
        // has to skip to reach the kind field.
        put32(b, DAT_PROPERTY);
        put32(b, DAT_ID('N', 'A', 'M', 'E'));
        put32(b, (uint32_t)std::string(name).size());
        b.insert(b.end(), name, name + std::string(name).size());
    }
    put32(b, kind);
    // Two equal sizes mean the contents are stored uncompressed. Measured from the kind field, the
    // sizes are at +4 and +8 and the contents start at +12, and the damage cases count from there.
    put32(b, (uint32_t)contents.size());
    put32(b, (uint32_t)contents.size());
    append(b, contents);
    return b;
}

// Writes depth 8, width and height as six bytes, then one byte per pixel. A 20 x 20 picture comes
// to 6 + 400 = 406 bytes, the size that two of the damage cases name.
static bytes bitmap_contents(int w, int h, int fill)
{
    bytes b;
    put16(b, 8);
    put16(b, w);
    put16(b, h);
    b.insert(b.end(), (size_t)w * h, (unsigned char)fill);
    return b;
}

// 256 entries of four bytes, 1024 in all: three colour values kept within 0 to 63, then a filler
// byte.
static bytes palette_contents()
{
    bytes b;
    for (int i = 0; i < 256; i++) {
        b.push_back(i % 64);
        b.push_back((i / 4) % 64);
        b.push_back(63 - i % 64);
        b.push_back(0);
    }
    return b;
}

// A colour font of 8 x 8 glyphs for ' ' .. '~'.
static bytes font_contents()
{
    bytes b;
    // A zero first word marks the ranged font format; any other value there is taken as a font of
    // the old format. The range count follows.
    put16(b, 0);
    put16(b, 1);
    b.push_back(8);
    put32(b, 32);
    put32(b, 126);
    // Both ends of the range are included, so 95 glyphs follow, each with its own width and height
    // ahead of its 64 pixels.
    for (int c = 32; c <= 126; c++) {
        put16(b, 8);
        put16(b, 8);
        for (int p = 0; p < 64; p++)
            b.push_back((p + c) % 3 ? 0 : 103);
    }
    return b;
}

// One font range: depth 1 is monochrome (a bit per pixel), 8 and 24 are
// colour; every glyph w x h.
static bytes font_range(int depth, int first, int last, int w, int h)
{
    bytes b;
    b.push_back(depth);
    put32(b, first);
    put32(b, last);
    int pixel_bytes = depth == 24 ? 3 : 1;
    for (int c = first; c <= last; c++) {
        put16(b, w);
        put16(b, h);
        // Monochrome rows are padded to whole bytes, so a glyph 9 wide and 11 high takes 2 * 11 =
        // 22 bytes. At 8 bits it would take 99, and at 24 bits 297.
        size_t data = depth == 1 ? (size_t)((w + 7) / 8) * h : (size_t)w * h * pixel_bytes;
        b.insert(b.end(), data, (unsigned char)(c & 0x55));
    }
    return b;
}

// A font made of the given ranges.
static bytes font_of(const std::vector<bytes> &ranges)
{
    bytes b;
    put16(b, 0);
    put16(b, (int)ranges.size());
    for (const bytes &range : ranges)
        append(b, range);
    return b;
}

// A MIDI object with the events of its first track and 31 empty ones.
static bytes midi_of(const bytes &track)
{
    bytes b;
    // 96 ticks make one beat. Every track slot must then be present, an unused one as a bare zero
    // length.
    put16(b, 96);
    put32(b, (uint32_t)track.size());
    append(b, track);
    for (int t = 1; t < MIDI_TRACKS; t++)
        put32(b, 0);
    return b;
}

// A MIDI object with one short track (a note on and off) and 31 empty ones.
static bytes midi_contents()
{
    bytes b;
    put16(b, 96);
    // Each event starts with its delay: note 60 sounds at 0, is released 0x60 = 96 ticks (one
    // beat) later, and the end-of-track event follows at once. The beat matters, because game
    // music that takes no time is refused. The damage cases address these bytes by position, for
    // instance 2 for the note and 10 and 11 for the type and length of the end event.
    const unsigned char track[] = { 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00 };
    put32(b, sizeof track);
    b.insert(b.end(), track, track + sizeof track);
    for (int t = 1; t < MIDI_TRACKS; t++)
        put32(b, 0);
    return b;
}

// Depth, rate and frame count take eight bytes, then one byte per frame in small ramps above the
// midpoint 128. The count is at +4 of the contents, where a damage case raises it from 300 to 301.
static bytes sample_contents(int frames)
{
    bytes b;
    put16(b, 8);
    put16(b, 22050);
    put32(b, frames);
    for (int i = 0; i < frames; i++)
        b.push_back(128 + (i % 16) * 4);
    return b;
}

// A nested data file holding one small bitmap.
static bytes nested_file_contents()
{
    bytes b;
    put32(b, 1);
    append(b, object_bytes(DAT_BITMAP, bitmap_contents(3, 2, 7), "INNER"));
    return b;
}

// The contents of object index in the game-shaped file.
static bytes game_object(int index, uint32_t &kind)
{
    // Kind and picture size come from the table the game is built with, so the generated file
    // follows the table when it changes. kind is an output, set on every path.
    const data_object &entry = DATA_OBJECTS[index];
    kind = entry.kind;
    if (index == DAT_UNUSED_18) {
        kind = DAT_FILE;        // a spare object may be anything; walk a nested file
        return nested_file_contents();
    }
    switch (entry.kind) {
    // The fill value depends on the index, so pictures of different objects hold different pixels.
    case OBJECT_BITMAP: return bitmap_contents(entry.w, entry.h, 100 + index);
    case OBJECT_PALETTE: return palette_contents();
    case OBJECT_FONT: return font_contents();
    case OBJECT_MIDI: return midi_contents();
    case OBJECT_SAMPLE: return sample_contents(300);
    default: return bytes(5, (unsigned char)index);
    }
}

// A whole data file of DAT_COUNT objects shaped as the game needs them;
// replace, when given, supplies a different object for one index.
static bytes game_datafile(int replaced_index = -1, uint32_t replaced_kind = 0,
                           const bytes &replaced_contents = bytes())
{
    bytes b;
    put32(b, F_NOPACK_MAGIC);
    put32(b, DAT_MAGIC);
    put32(b, DAT_COUNT);
    for (int i = 0; i < DAT_COUNT; i++) {
        uint32_t kind;
        bytes contents = game_object(i, kind);
        if (i == replaced_index) {
            kind = replaced_kind;
            contents = replaced_contents;
        }
        append(b, object_bytes(kind, contents, i % 3 == 0 ? "OBJ" : nullptr));
    }
    return b;
}

// Offset of the kind field of object index in a file made by game_datafile.
static long object_offset(int index)
{
    bytes b = game_datafile();
    long pos = 12;
    for (int i = 0; i < index; i++) {
        uint32_t kind;
        pos += (long)object_bytes(0, game_object(i, kind), i % 3 == 0 ? "OBJ" : nullptr).size();
    }
    // A named object starts with its property, and its kind field comes 12 + 3 bytes later.
    if (index % 3 == 0)
        pos += 12 + 3;
    return pos;
}

// Overwrites a field in place, high byte first as in put32, and leaves the length of the file
// alone. All four bytes must already exist.
static void set32(bytes &b, long pos, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[pos + i] = (v >> (24 - 8 * i)) & 0xff;
}

static bool check(const bytes &b, std::string &why)
{
    return check_datafile_bytes(b.data(), (long)b.size(), why);
}

// The process id keeps test processes that run at the same time from overwriting each other's
// files.
static std::string temp_path(const char *name)
{
    return std::string(ZENTOVA_BUILD_DIR) + "/" + name + "." + std::to_string(getpid());
}

static void write_file(const std::string &path, const bytes &b)
{
    // The stream is closed when the function returns, so the bytes are on file before a caller
    // opens the path. An existing file is replaced, which lets loops reuse one path.
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)b.data(), (std::streamsize)b.size());
}

// The library without a display, for load_datafile.
class DatafileCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once, ahead of the first test of the suite. SYSTEM_NONE needs no screen, and
        // passing atexit lets the library register its own shutdown.
        install_allegro(SYSTEM_NONE, &errno, atexit);
    }
};

TEST_F(DatafileCheck, GameShapedFilePassesLoadsAndHasEveryKind)
{
    bytes b = game_datafile();
    std::string why;
    // The same file goes through the checks in the order that matters: bytes in memory, file on
    // disk, load, kinds. The fatal assertions stop the test early, so a null data file never
    // reaches check_game_data.
    ASSERT_TRUE(check(b, why)) << why;

    std::string path = temp_path("check_good.dat");
    write_file(path, b);
    ASSERT_TRUE(check_datafile_file(path.c_str(), why)) << why;
    DATAFILE *data = load_datafile(path.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(check_game_data(data, why)) << why;
    unload_datafile(data);
    remove(path.c_str());
}

// Every cut of the file short of its full length is refused.
TEST_F(DatafileCheck, EveryTruncationIsRefused)
{
    bytes b = game_datafile();
    std::string why;
    // The bound leaves out the full length, which is the one cut that has to pass.
    for (size_t cut = 0; cut < b.size(); cut++) {
        bytes part(b.begin(), b.begin() + cut);
        ASSERT_FALSE(check(part, why)) << "cut at " << cut;
    }
}

// The same for the data file the build makes, when it is there.
TEST_F(DatafileCheck, BuiltDataFilePassesAndEveryTruncationIsRefused)
{
    std::string path = std::string(ZENTOVA_BUILD_DIR) + "/data.dat";
    std::ifstream in(path, std::ios::binary);
    // A missing build product is reported as skipped rather than failed, so the suite can run
    // before the data file is made.
    if (!in)
        GTEST_SKIP() << "no data.dat in the build directory";
    // The extra parentheses around the first iterator make this a variable; without them it would
    // be read as a function declaration.
    bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    ASSERT_TRUE(check(b, why)) << why;
    DATAFILE *data = load_datafile(path.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(check_game_data(data, why)) << why;
    unload_datafile(data);
    // Each cut copies and checks the file again. Cuts go byte by byte up to 4096 and then in steps
    // of 97, which keeps a large file affordable.
    for (size_t cut = 0; cut < b.size(); cut += (cut < 4096 ? 1 : 97)) {
        bytes part(b.begin(), b.begin() + cut);
        ASSERT_FALSE(check(part, why)) << "cut at " << cut;
    }
}

// damage edits a fresh copy of the good file in place and may also resize or replace it.
struct damage_case {
    const char *name;
    std::function<void(bytes &)> damage;
    const char *reason;     // a word the reason must contain
};

TEST_F(DatafileCheck, DamagedStructureIsRefusedWithItsReason)
{
    // All offsets are taken from the undamaged file and hold because each case starts from a fresh
    // one. Within the font contents, byte 1 is the low half of the format word, 3 of the range
    // count, 4 is the depth, 9 starts the last character and 13 the first glyph's width. Setting
    // the last character to 20 puts it below the first, 32.
    const long font = object_offset(DAT_FONT);
    // In the contents, bytes 0 and 1 are the beat divisions and the first track's length starts at
    // 2. Clearing both division bytes turns 96 into 0.
    const long midi = object_offset(DAT_GAME_MUSIC);
    // Twelve bytes of object header, two of beat divisions and four of track length come first. At
    // +1, 0x10 lacks the high bit that marks a status byte. At +10, 0x01 turns the end event into
    // a text event of length 0, so the track never ends. Four bytes from +8 that all have the high
    // bit set leave the event time unfinished when the track runs out.
    const long track = midi + 12 + 2 + 4;     // the events of its first track
    const long sample = object_offset(DAT_MATCH_SOUND);
    // A picture of 406 bytes. In this format a negative unpacked size marks a compressed object,
    // hence -406 in one case. 0x80000000 is the edge: it has no positive counterpart in 32 bits,
    // and the expected reasons show it reported as the size 2147483648, not as compression.
    const long ball = object_offset(DAT_BALL_0 + 1);
    // The inner object count is at +12. Raising it to 2 sends the walk past the end of the
    // contents, and 0 leaves the only inner object as stray bytes.
    const long nested = object_offset(DAT_UNUSED_18);
    // Most rows change a field in place. The rows on mixed or oversized fonts rebuild the file
    // through game_datafile instead, because their contents have another length and the sizes
    // around them must stay right. Otherwise the size check would refuse them before the font rule
    // is reached. For the same reason a row that makes the object larger than the file sets both
    // sizes alike.
    const damage_case cases[] = {
        { "empty", [](bytes &b) { b.clear(); }, "empty" },
        { "eleven bytes", [](bytes &b) { b.resize(11); }, "short" },
        { "random bytes", [](bytes &b) { srand(7); for (auto &c : b) c = rand(); }, "magic" },
        { "packed magic", [](bytes &b) { set32(b, 0, F_PACK_MAGIC); }, "packed" },
        { "old format", [](bytes &b) { set32(b, 4, 0x616C6C2E); }, "format" },
        { "negative count", [](bytes &b) { set32(b, 8, 0x80000000u); }, "negative" },
        { "count one too many", [](bytes &b) { set32(b, 8, DAT_COUNT + 1); }, "cut short" },
        { "count one too few", [](bytes &b) { set32(b, 8, DAT_COUNT - 1); }, "stray" },
        { "stray bytes at the end", [](bytes &b) { b.push_back(0); }, "stray" },
        { "sizes disagree", [&](bytes &b) { set32(b, ball + 8, 99); }, "disagree" },
        { "compressed object", [&](bytes &b) { set32(b, ball + 8, (uint32_t)-406); }, "compressed" },
        { "object larger than the file", [&](bytes &b) { set32(b, ball + 4, 0x7fffff00); set32(b, ball + 8, 0x7fffff00); }, "cut short" },
        { "both sizes 0x80000000", [&](bytes &b) { set32(b, ball + 4, 0x80000000u); set32(b, ball + 8, 0x80000000u); }, "needs 2147483648 bytes" },
        { "unpacked size 0x80000000", [&](bytes &b) { set32(b, ball + 8, 0x80000000u); }, "disagree (406 and 2147483648)" },
        { "end marker as a kind", [&](bytes &b) { set32(b, ball, (uint32_t)DAT_END); }, "end-of-list" },
        { "bitmap wider than its pixels", [&](bytes &b) { b[ball + 12 + 3] = 21; }, "pixel bytes" },
        { "bitmap of depth 12", [&](bytes &b) { b[ball + 12 + 1] = 12; }, "depth" },
        { "property larger than the file", [](bytes &b) { set32(b, 12 + 8, 0x7ffffff0); }, "property" },
        { "property of negative size", [](bytes &b) { set32(b, 12 + 8, 0xfffffff0); }, "negative" },
        { "font in the old format", [&](bytes &b) { b[font + 12 + 1] = 8; }, "old format" },
        { "font without ranges", [&](bytes &b) { b[font + 12 + 3] = 0; }, "no character ranges" },
        { "font range running backwards", [&](bytes &b) { set32(b, font + 12 + 9, 20); }, "span" },
        { "font glyph too big", [&](bytes &b) { b[font + 12 + 13 + 1] = 200; }, "glyph" },
        { "font of depth 7", [&](bytes &b) { b[font + 12 + 4] = 7; }, "depth" },
        { "MIDI track too long", [&](bytes &b) { set32(b, midi + 12 + 2, 5000); }, "MIDI track" },
        { "MIDI track negative", [&](bytes &b) { set32(b, midi + 12 + 2, 0xffffff00); }, "negative" },
        { "MIDI without beat divisions", [&](bytes &b) { b[midi + 12] = 0; b[midi + 13] = 0; }, "divisions" },
        { "MIDI note above 127", [&](bytes &b) { b[track + 2] = 0xbc; }, "above 127" },
        { "MIDI data before any status", [&](bytes &b) { b[track + 1] = 0x10; }, "without a status" },
        { "MIDI real-time byte in a file", [&](bytes &b) { b[track + 1] = 0xf1; }, "does not belong" },
        { "MIDI meta event past the track", [&](bytes &b) { b[track + 11] = 5; }, "broken meta" },
        { "MIDI track without its end", [&](bytes &b) { b[track + 10] = 0x01; }, "no end-of-track" },
        { "MIDI event time past the track", [&](bytes &b) { b[track + 8] = 0x81; b[track + 9] = 0x80; b[track + 10] = 0x80; b[track + 11] = 0x80; }, "event time" },
        { "sample longer than its data", [&](bytes &b) { set32(b, sample + 12 + 4, 301); }, "sample" },
        { "sample of 12 bits", [&](bytes &b) { b[sample + 12 + 1] = 12; }, "depth" },
        { "nested count too large", [&](bytes &b) { set32(b, nested + 12, 2); }, "cut short" },
        { "nested file with stray bytes", [&](bytes &b) { set32(b, nested + 12, 0); }, "stray" },
        { "font mixing mono and colour", [&](bytes &b) { b = game_datafile(DAT_FONT, OBJECT_FONT,
              font_of({ font_range(1, 32, 126, 8, 8), font_range(8, 200, 200, 8, 8) })); }, "one kind" },
        { "font mixing mono and 24-bit", [&](bytes &b) { b = game_datafile(DAT_FONT, OBJECT_FONT,
              font_of({ font_range(1, 32, 126, 8, 8), font_range(24, 300, 301, 4, 4) })); }, "one kind" },
        { "font mixing 8-bit and 24-bit", [&](bytes &b) { b = game_datafile(DAT_FONT, OBJECT_FONT,
              font_of({ font_range(8, 32, 126, 8, 8), font_range(24, 300, 301, 4, 4) })); }, "one kind" },
        { "font glyphs 65535 wide", [&](bytes &b) { b = game_datafile(DAT_FONT, OBJECT_FONT,
              font_of({ font_range(1, 32, 126, 65535, 1) })); }, "larger than a font can hold" },
        { "colour glyph 32768 high", [&](bytes &b) { b = game_datafile(DAT_FONT, OBJECT_FONT,
              font_of({ font_range(8, 65, 65, 1, 32768) })); }, "larger than a font can hold" },
        { "nested file holding a mixed font", [&](bytes &b) {
              // The same mixed font one level down: a count of 1 and the object, wrapped as the
              // spare object. It shows that the font rules also hold for objects inside a nested
              // file.
              bytes inner;
              put32(inner, 1);
              append(inner, object_bytes(OBJECT_FONT, font_of({ font_range(1, 32, 126, 8, 8),
                                                                font_range(8, 200, 200, 8, 8) })));
              b = game_datafile(DAT_UNUSED_18, DAT_FILE, inner); }, "one kind" },
    };
    // The expectations are not fatal, so one run reports every failing row. A refusal alone is not
    // enough: the text must name the right cause, or a row could pass because of some unrelated
    // rule.
    for (const damage_case &c : cases) {
        bytes b = game_datafile();
        c.damage(b);
        std::string why;
        EXPECT_FALSE(check(b, why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST_F(DatafileCheck, MissingFileIsReported)
{
    std::string why;
    // The folder does not exist either. The expected words are the system's own text for that
    // error.
    EXPECT_FALSE(check_datafile_file("/nonexistent/data.dat", why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
}

// index, kind and contents go to game_datafile as the replaced object. reason is a part of the
// expected message and stays empty where the file must be accepted.
struct kind_case {
    const char *name;
    int index;
    uint32_t kind;
    bytes contents;
    const char *reason;
};

// Whole, well-formed files with the wrong thing at an index the game reads.
TEST_F(DatafileCheck, WrongKindOrSizeAtAnIndexIsRefusedAfterLoading)
{
    bytes pale = palette_contents();
    // Entries are four bytes long, so this is the second colour value of entry 17, set one above
    // the limit of 63.
    pale[4 * 17 + 1] = 64;
    // Kinds appear in the messages as four characters, padded with a space where shorter, as in
    // "PAL ". The short palette has 1000 of the 1024 bytes it needs.
    const kind_case cases[] = {
        { "palette as plain data", DAT_PALETTE, OBJECT_DATA, palette_contents(), "\"PAL \"" },
        { "short palette", DAT_PALETTE, OBJECT_PALETTE, bytes(1000, 1), "1000 bytes" },
        { "palette value above 63", DAT_PALETTE, OBJECT_PALETTE, pale, "entry 17" },
        { "font slot holds a bitmap", DAT_FONT, DAT_BITMAP, bitmap_contents(8, 8, 1), "\"FONT\"" },
        { "tile is a sample", DAT_TILE, DAT_SAMPLE, sample_contents(10), "\"BMP \"" },
        { "music is a sample", DAT_MENU_MUSIC, DAT_SAMPLE, sample_contents(10), "\"MIDI\"" },
        { "click is music", DAT_MOVE_SOUND, DAT_MIDI, midi_contents(), "\"SAMP\"" },
        { "panel is data", DAT_PANEL_PICTURE, OBJECT_DATA, bytes(9, 9), "\"BMP \"" },
    };
    std::string path = temp_path("check_kind.dat");
    for (const kind_case &c : cases) {
        bytes b = game_datafile(c.index, c.kind, c.contents);
        std::string why;
        // The structure check has to accept these files, since nothing in their layout is wrong.
        // Only the kind check after loading compares each index with what the game expects there.
        ASSERT_TRUE(check(b, why)) << c.name << ": " << why;
        write_file(path, b);
        DATAFILE *data = load_datafile(path.c_str());
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_FALSE(check_game_data(data, why)) << c.name;
        // The message must name the index as well as the cause, so that a complaint about another
        // object does not count.
        EXPECT_NE(why.find("object " + std::to_string(c.index)), std::string::npos) << c.name << ": " << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        unload_datafile(data);
    }
    remove(path.c_str());
}

TEST_F(DatafileCheck, TooFewObjectsAreRefusedAfterLoading)
{
    bytes b = game_datafile();
    long last = object_offset(DAT_PANEL_PICTURE);
    // Cuts the file where its last object begins. That object's index, 19, is not a multiple of 3,
    // so it has no name property and its kind field is its first byte. With a named object last,
    // 15 bytes of property would be left behind as stray.
    b.resize(last);
    // The count must go down with the object, or the structure check would refuse the file as cut
    // short and the kind check would never run.
    set32(b, 8, DAT_COUNT - 1);
    std::string why;
    ASSERT_TRUE(check(b, why)) << why;
    std::string path = temp_path("check_few.dat");
    write_file(path, b);
    DATAFILE *data = load_datafile(path.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(check_game_data(data, why));
    EXPECT_NE(why.find("19 objects"), std::string::npos) << why;
    unload_datafile(data);
    remove(path.c_str());
}

// Random damage to the header bytes of every object: each file is either
// refused by the check or loads without a crash.
TEST_F(DatafileCheck, RandomHeaderDamageNeverReachesTheLoaderUnchecked)
{
    bytes good = game_datafile();
    std::vector<long> headers;
    for (int i = 0; i < DAT_COUNT; i++)
        headers.push_back(object_offset(i));
    std::string path = temp_path("check_fuzz.dat");
    // A fixed seed makes the rounds repeatable with the same C library, so a round number in a
    // failure message can be run again.
    srand(12345);
    int refused = 0, loaded = 0;
    for (int round = 0; round < 400; round++) {
        bytes b = good;
        int flips = 1 + rand() % 3;
        for (int f = 0; f < flips; f++) {
            long base = headers[rand() % headers.size()];
            // Of the 24 bytes from the kind field on, 12 are kind and sizes and 12 are the start
            // of the contents, such as a bitmap's depth and dimensions.
            long pos = base + rand() % 24;
            // Flips a single bit. Two flips can hit the same bit and cancel out, which leaves a
            // good file that must load.
            b[pos] ^= (unsigned char)(1 << (rand() % 8));
        }
        std::string why;
        if (!check(b, why)) {
            refused++;
            continue;
        }
        write_file(path, b);
        DATAFILE *data = load_datafile(path.c_str());
        // Once the check has accepted a file, a failed load is an error in itself.
        ASSERT_NE(data, nullptr) << "round " << round << " passed the check but did not load";
        // The result is ignored on purpose: damage may turn an object into another valid kind.
        // What matters is that the kind check survives it.
        check_game_data(data, why);
        unload_datafile(data);
        loaded++;
    }
    remove(path.c_str());
    // Guards the test itself: if the flips missed the fields that matter, nearly every round would
    // load and nothing would be proved.
    EXPECT_GT(refused, 100);
    printf("random header damage: %d refused, %d loaded\n", refused, loaded);
}

// Loads b through the same path as the game and runs the kind check.
static bool load_and_check(const bytes &b, std::string &why)
{
    // Each stage runs only if the one before it succeeded, and why holds the message of the stage
    // that refused.
    if (!check(b, why))
        return false;
    DATAFILE *data = load_datafile_image(b, why);
    if (!data)
        return false;
    // The verdict is stored first because the objects must still be loaded while they are
    // examined.
    bool ok = check_game_data(data, why);
    unload_datafile(data);
    return ok;
}

// Pictures of other sizes, whole fonts of one kind other than the usual,
// and odd but playable music are all the game's to use.
TEST_F(DatafileCheck, OddButSafeObjectsAreAccepted)
{
    // The end of the track comes 0x60 = 96 ticks after the last note. That pause is the only time
    // these pieces take, and it is what makes them acceptable as game music.
    const bytes tail = { 0x60, 0xff, 0x2f, 0x00 };
    bytes notes, quiet;
    for (int i = 0; i < 10000; i++)
        append(notes, { 0x00, 0x90, (unsigned char)(30 + i % 60), 100 });
    append(notes, tail);
    // A note-on with velocity 0 counts as a note-off in MIDI, so this track makes no sound at all.
    for (int i = 0; i < 100; i++)
        append(quiet, { 0x00, 0x90, (unsigned char)(40 + i % 40), 0 });
    append(quiet, tail);
    // The last row is the counterpart of the looped music test: a piece without any duration is
    // accepted as menu music, while the same events as game music are refused.
    const kind_case cases[] = {
        { "ball 21 x 20", DAT_BALL_0 + 3, DAT_BITMAP, bitmap_contents(21, 20, 1), "" },
        { "tile 40 x 40", DAT_TILE, DAT_BITMAP, bitmap_contents(40, 40, 1), "" },
        { "splash 320 x 240", DAT_SPLASH, DAT_BITMAP, bitmap_contents(320, 240, 1), "" },
        { "splash 1 x 1", DAT_SPLASH, DAT_BITMAP, bitmap_contents(1, 1, 1), "" },
        { "monochrome font", DAT_FONT, OBJECT_FONT, font_of({ font_range(1, 32, 126, 9, 11) }), "" },
        { "two colour ranges", DAT_FONT, OBJECT_FONT,
          font_of({ font_range(8, 32, 126, 8, 8), font_range(8, 200, 210, 6, 9) }), "" },
        { "10,000 notes at once, then a pause", DAT_GAME_MUSIC, DAT_MIDI, midi_of(notes), "" },
        { "only silent note-ons, then a pause", DAT_GAME_MUSIC, DAT_MIDI, midi_of(quiet), "" },
        { "menu music that takes no time", DAT_MENU_MUSIC, DAT_MIDI, midi_of({ 0x00, 0xff, 0x2f, 0x00 }), "" },
    };
    for (const kind_case &c : cases) {
        std::string why;
        EXPECT_TRUE(load_and_check(game_datafile(c.index, c.kind, c.contents), why)) << c.name << ": " << why;
    }
}

// Game music is looped: a piece whose every event is at time 0 would be
// started over and over inside the library's timer handler, so it is
// refused, whatever the events are.
TEST_F(DatafileCheck, LoopedMusicThatTakesNoTimeIsRefused)
{
    // The same end event as in the test above, but with a delay of 0, so nothing in these tracks
    // moves time forward.
    const bytes end = { 0x00, 0xff, 0x2f, 0x00 };
    // The length 0x87 0x68 is stored seven bits to a byte: 7 * 128 + 104 = 1000. The 999 filler
    // bytes and the closing 0xf7 added below make up exactly that number.
    bytes notes, sysex = { 0x00, 0xf0, 0x87, 0x68 }, quiet;
    for (int i = 0; i < 10000; i++)
        append(notes, { 0x00, 0x90, (unsigned char)(30 + i % 60), 100 });
    append(notes, end);
    sysex.insert(sysex.end(), 999, 0x11);
    sysex.push_back(0xf7);
    append(sysex, end);
    for (int i = 0; i < 100; i++)
        append(quiet, { 0x00, 0x90, (unsigned char)(40 + i % 40), 0 });
    append(quiet, end);
    // Here every track has its own end event, whereas midi_of leaves all tracks after the first
    // with length 0. Both forms take no time and must be refused.
    bytes all_ends;
    put16(all_ends, 96);
    for (int t = 0; t < MIDI_TRACKS; t++) {
        put32(all_ends, 4);
        append(all_ends, end);
    }
    // The tempo row sets 0x07a120 = 500000 microseconds per beat. That changes how fast ticks pass
    // but adds none.
    const struct { const char *name; bytes contents; } cases[] = {
        { "all tracks empty", midi_of({}) },
        { "only end-of-track events", all_ends },
        { "a tempo, then the end", midi_of({ 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x2f, 0x00 }) },
        { "10,000 notes at time 0", midi_of(notes) },
        { "a sysex of 1,000 bytes", midi_of(sysex) },
        { "silent note-ons only", midi_of(quiet) },
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_FALSE(load_and_check(game_datafile(DAT_GAME_MUSIC, DAT_MIDI, c.contents), why)) << c.name;
        // The 12 is the index of the game music written out, so it has to change if the objects
        // are renumbered. Matching the whole phrase shows that the duration rule refused the file
        // and not an earlier stage.
        EXPECT_NE(why.find("object 12: game music takes no time"), std::string::npos) << c.name << ": " << why;
    }
}

// Folders, pipes and devices are refused at once, without a read that
// could wait for a writer.
TEST_F(DatafileCheck, OnlyRegularFilesAreRead)
{
    std::string fifo = temp_path("check_fifo.dat");
    // Nobody ever opens the other end, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string folder = temp_path("check_folder.dat");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The device row matters because /dev/zero never reports an end, so reading it until the end
    // would not finish.
    const struct { const char *name; std::string path; const char *reason; } cases[] = {
        { "pipe without a writer", fifo, "not a regular file" },
        { "folder", folder, "folder" },
        { "device", "/dev/zero", "not a regular file" },
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> image;
        std::string why;
        EXPECT_FALSE(read_datafile(c.path.c_str(), image, why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    remove(fifo.c_str());
    rmdir(folder.c_str());
}

// The built data file, packed by the library's packfile writer.
static bytes packed_copy(const bytes &unpacked)
{
    std::string path = temp_path("check_packed.dat");
    PACKFILE *f = pack_fopen(path.c_str(), F_WRITE_PACKED);
    // An empty result stands for failure, and the callers' assertions on the size catch it.
    if (!f)
        return bytes();
    // Skips the first four bytes, the magic of an unpacked file, because pack_fopen has already
    // written the packed magic in their place.
    pack_fwrite(unpacked.data() + 4, (long)unpacked.size() - 4, f);
    // Closing writes out what the packer still holds, so it has to come before the file is read
    // back.
    pack_fclose(f);
    std::ifstream in(path, std::ios::binary);
    bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    remove(path.c_str());
    return b;
}

static bytes built_data_file()
{
    std::ifstream in(std::string(ZENTOVA_BUILD_DIR) + "/data.dat", std::ios::binary);
    // A missing file gives an empty vector, which the callers notice by its size.
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A packed file unpacks through the library's reader to exactly the file
// that was packed, and loads with every object the game needs.
TEST_F(DatafileCheck, PackedFilesAreUnpackedCheckedAndLoaded)
{
    bytes good = built_data_file();
    ASSERT_GT(good.size(), 1000u);
    bytes packed = packed_copy(good);
    ASSERT_GT(packed.size(), 12u);
    ASSERT_EQ(std::string(packed.begin(), packed.begin() + 4), "slh!");
    std::string path = temp_path("check_packed_in.dat");
    write_file(path, packed);
    std::vector<unsigned char> image;
    std::string why;
    ASSERT_TRUE(read_datafile(path.c_str(), image, why)) << why;
    // packed_copy left out the first four bytes, so equality also shows that read_datafile puts
    // the unpacked magic back in front.
    EXPECT_TRUE(image == good);
    EXPECT_TRUE(load_and_check(image, why)) << why;

    // The same through the library's own tool, when it is installed.
    if (system("command -v dat >/dev/null 2>&1") == 0) {
        write_file(path, good);
        // -c2 asks the tool to compress the file as a whole. The result is only required to load
        // and is not compared with good.
        std::string command = "dat -c2 -n0 '" + path + "' >/dev/null 2>&1";
        ASSERT_EQ(system(command.c_str()), 0);
        ASSERT_TRUE(read_datafile(path.c_str(), image, why)) << why;
        EXPECT_TRUE(load_and_check(image, why)) << why;
    }
    remove(path.c_str());
}

// Cuts and byte damage of a packed file: each is refused with a reason or
// unpacks to a file that passes the check and loads without a crash.
TEST_F(DatafileCheck, DamagedPackedFilesAreRefusedOrLoadSafely)
{
    bytes packed = packed_copy(built_data_file());
    ASSERT_GT(packed.size(), 1000u);
    std::string path = temp_path("check_packed_damage.dat");
    std::vector<bytes> damaged;
    // Cuts start at 4 so that the packed magic survives and the reader takes the file as packed.
    // They go byte by byte up to 64, then in steps of 1999.
    for (size_t cut = 4; cut < packed.size(); cut += cut < 64 ? 1 : 1999)
        damaged.push_back(bytes(packed.begin(), packed.begin() + cut));
    srand(4242);
    for (int round = 0; round < 150; round++) {
        bytes b = packed;
        // One to four bit flips, none of them in the magic, so that the damage falls on the packed
        // data.
        for (int f = 0; f < 1 + round % 4; f++)
            b[4 + rand() % (b.size() - 4)] ^= (unsigned char)(1 << (rand() % 8));
        damaged.push_back(b);
    }
    int refused = 0;
    // The cuts come first in the list and the 150 bit-flip files last, so the index in a failure
    // message tells which sort of damage it was.
    for (size_t i = 0; i < damaged.size(); i++) {
        write_file(path, damaged[i]);
        std::vector<unsigned char> image;
        std::string why;
        if (!read_datafile(path.c_str(), image, why)) {
            // A refusal without a message would leave the user with nothing to go on, so it counts
            // as a failure.
            EXPECT_FALSE(why.empty());
            refused++;
            continue;
        }
        // Damage that unpacks to something the check accepts must also load from memory. As in the
        // random header test, the kind verdict is ignored.
        DATAFILE *data = load_datafile_image(image, why);
        ASSERT_NE(data, nullptr) << "damaged packed file " << i << " passed the check but did not load";
        check_game_data(data, why);
        unload_datafile(data);
    }
    remove(path.c_str());
    // Every cut loses the end of the file, so every cut is refused.
    EXPECT_GE(refused, (int)(damaged.size() - 150));
    printf("damaged packed files: %d of %zu refused\n", refused, damaged.size());
}
