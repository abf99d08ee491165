// The game's music and sound effects: the two themes are well-formed
// Standard MIDI Files that the library loads, of the right length, the game
// theme loops on a bar line with every note released and its tune running
// on over the seam, every instrument and drum they use is in the patch set
// the build puts beside the game, the samples start and end in silence
// without pops, and the key sequence the recording test plays makes a match
// with its four beeps.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/data_index.h"
#include "common/midi_events.h"
#include "data/sound_data.h"
#include "game_fixture.h"

static const char *const PATCH_SET = ZENTOVA_BUILD_DIR "/patches.dat";
static const int DRUM_CHANNEL_INDEX = 9;     // channel 10 of General MIDI

// What a Standard MIDI File holds, as read back by the test's own reader.
struct midi_summary {
    bool valid = false;
    std::string error;
    int format = -1, tracks = 0, division = 0;
    int tempo = 500000;                 // microseconds per quarter note
    std::vector<int> track_ends;        // tick of each end-of-track event
    int notes = 0;
    std::set<int> programs;             // programs set on melodic channels
    std::map<int, int> program_of;      // the program of each channel
    std::set<int> drum_keys;            // keys struck on channel 10
    std::set<int> channels_with_notes;
    int notes_left_on = 0;              // note-ons never released
    int notes_struck_while_on = 0;      // note-on of a key already sounding
    int last_note_off = 0;
    struct span {
        int channel, start, end;
        int pitch = -1;
    };
    std::vector<span> spans;            // every note, from its on to its off
};

static uint32_t big_endian(const std::vector<uint8_t> &b, size_t pos, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v = (v << 8) | b[pos + i];
    return v;
}

// Reads a whole file: chunks, every event with running status, and what
// the notes do. Stops at the first malformed byte.
static midi_summary read_midi(const std::vector<uint8_t> &b)
{
    midi_summary m;
    auto fail = [&](const char *why) {
        m.error = why;
        return m;
    };
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || big_endian(b, 4, 4) != 6)
        return fail("no MThd header");
    m.format = (int)big_endian(b, 8, 2);
    m.tracks = (int)big_endian(b, 10, 2);
    m.division = (int)big_endian(b, 12, 2);
    size_t pos = 14;
    int sounding[16][128] = {};
    int struck_at[16][128] = {};
    for (int t = 0; t < m.tracks; t++) {
        if (pos + 8 > b.size() || std::string(b.begin() + pos, b.begin() + pos + 4) != "MTrk")
            return fail("missing MTrk");
        size_t end = pos + 8 + big_endian(b, pos + 4, 4);
        if (end > b.size())
            return fail("track runs past the file");
        midi_track_walk walk = { b.data(), (long)pos + 8, (long)end, 0 };
        int tick = 0;
        bool status_known = false;      // a status byte since the last meta event
        bool ended = false;
        while (!ended) {
            midi_event e;
            midi_step step = next_midi_event(walk, e);
            if (step == MIDI_NO_MORE)
                break;
            if (step == MIDI_NO_STATUS || (step == MIDI_EVENT && e.running && !status_known))
                return fail("running status with no status");
            if (step != MIDI_EVENT)
                return fail("malformed event");
            tick += (int)e.delta;
            status_known = !e.running || status_known;
            const uint8_t *d = e.data;
            int kind = e.status >> 4, ch = e.status & 15;
            if (e.status == 0xFF) {
                if (e.meta_type == 0x2F) {
                    m.track_ends.push_back(tick);
                    ended = true;
                }
                if (e.meta_type == 0x51)
                    m.tempo = (int)big_endian(b, d - b.data(), 3);
                status_known = false;
            } else if (kind == 0x9 || kind == 0x8) {
                int k = d[0], v = d[1];
                if (kind == 0x9 && v > 0) {
                    if (sounding[ch][k])
                        m.notes_struck_while_on++;
                    sounding[ch][k] = 1;
                    struck_at[ch][k] = tick;
                    m.notes++;
                    m.channels_with_notes.insert(ch);
                    if (ch == 9)
                        m.drum_keys.insert(k);
                } else {
                    if (sounding[ch][k])
                        m.spans.push_back({ ch, struck_at[ch][k], tick, k });
                    sounding[ch][k] = 0;
                    m.last_note_off = std::max(m.last_note_off, tick);
                }
            } else if (kind == 0xC) {
                if (ch != 9)
                    m.programs.insert(d[0]);
                m.program_of[ch] = d[0];
            } else if (kind != 0xB && kind != 0xE) {     // controllers and bends pass
                return fail("unexpected event");
            }
        }
        pos = (size_t)walk.pos;
        if (!ended || pos != end)
            return fail("track without a proper end-of-track");
    }
    for (auto &ch : sounding)
        for (int k : ch)
            m.notes_left_on += k;
    m.valid = pos == b.size();
    if (!m.valid)
        m.error = "bytes after the last track";
    return m;
}

struct piece {
    const char *name;
    std::vector<uint8_t> bytes;
    double min_seconds, max_seconds;
    bool loops;
};

static std::vector<piece> pieces()
{
    return { { "game", make_game_music(), 95, 125, true }, { "menu", make_menu_music(), 30, 60, false },
             { "game 2", make_game_music_2(), 40, 70, true }, { "game 3", make_game_music_3(), 40, 70, true } };
}

// Starts the library once, with no system driver.
static void start_library()
{
    if (!system_driver)
        install_allegro(SYSTEM_NONE, &errno, atexit);
}

static double seconds_of(const midi_summary &m, int ticks)
{
    return (double)ticks * m.tempo / m.division / 1e6;
}

// The library's own loader takes the bytes as a MIDI file.
static MIDI *load_with_library(const std::vector<uint8_t> &bytes)
{
    char path[] = "/tmp/zentova-music-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return nullptr;
    bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    close(fd);
    MIDI *midi = written ? load_midi(path) : nullptr;
    unlink(path);
    return midi;
}

TEST(Music, ThemesAreWellFormedAndOfTheirLength)
{
    start_library();
    for (const piece &p : pieces()) {
        SCOPED_TRACE(p.name);
        midi_summary m = read_midi(p.bytes);
        ASSERT_TRUE(m.valid) << m.error;
        EXPECT_EQ(m.format, 1);
        ASSERT_GE(m.tracks, 5);
        ASSERT_EQ((int)m.track_ends.size(), m.tracks);

        // All tracks end together, after the last note is released.
        int length = m.track_ends[0];
        for (int end : m.track_ends)
            EXPECT_EQ(end, length);
        EXPECT_LE(m.last_note_off, length);
        EXPECT_EQ(m.notes_left_on, 0);
        double seconds = seconds_of(m, length);
        EXPECT_GE(seconds, p.min_seconds);
        EXPECT_LE(seconds, p.max_seconds);

        // The library turns a note-on of a sounding key into a note-off, so
        // no key may be struck again before it is released.
        EXPECT_EQ(m.notes_struck_while_on, 0);

        // Melody, harmony and bass on their own channels, and drums.
        EXPECT_GE(m.channels_with_notes.size(), 4u);
        EXPECT_EQ(m.channels_with_notes.count(9), 1u);
        EXPECT_GE(m.programs.size(), 3u);
        EXPECT_GE(m.drum_keys.size(), 3u);

        MIDI *midi = load_with_library(p.bytes);
        ASSERT_NE(midi, nullptr);
        EXPECT_EQ(midi->divisions, m.division);
        destroy_midi(midi);
    }
}

// The library loops a piece when its last track ends: the game theme must
// end on a bar line (4/4), so the loop keeps the beat.
TEST(Music, GameThemeLoopsOnABarLine)
{
    midi_summary m = read_midi(make_game_music());
    ASSERT_TRUE(m.valid) << m.error;
    int bar = 4 * m.division;
    EXPECT_EQ(m.track_ends[0] % bar, 0) << m.track_ends[0] << " ticks";
    EXPECT_GE(m.track_ends[0] / bar, 32);
}

// The loop carries the tune on: the lead (channel 1) plays into the last
// beat before the seam and starts again on its first beat, so the loop
// never falls back to an intro without the tune.
TEST(Music, GameThemeTuneRunsOnOverTheLoopSeam)
{
    midi_summary m = read_midi(make_game_music());
    ASSERT_TRUE(m.valid) << m.error;
    int length = m.track_ends[0], beat = m.division;
    bool into_seam = false, from_seam = false;
    for (const midi_summary::span &n : m.spans) {
        if (n.channel != 0)
            continue;
        into_seam |= n.start >= length - beat;
        from_seam |= n.start == 0;
    }
    EXPECT_TRUE(into_seam) << "no tune in the last beat before the seam";
    EXPECT_TRUE(from_seam) << "no tune on the first beat";
}

// One clash of two voices: a minor second or a major seventh that sounds
// for an eighth or longer (wider, compound intervals do not grate).
struct rub {
    int bar, pitch_a, pitch_b, ticks;
    int channel_a, channel_b;       // of the lower and the higher key
    bool operator<(const rub &o) const
    {
        return std::tie(bar, pitch_a, pitch_b) < std::tie(o.bar, o.pitch_a, o.pitch_b);
    }
};

// Every rub of a piece. A struck or plucked line of single notes (a
// mallet arpeggio, a bass: General MIDI programs 0-15 and 32-39) rings on
// after each release until its channel strikes again, a quarter at most;
// chords sound as written, the held instruments to the next note of their
// phrase. Drums have no pitch.
static std::vector<rub> rubs_of(const midi_summary &m)
{
    struct sounding {
        int channel, pitch, start, end;
    };
    std::vector<sounding> notes;
    for (const midi_summary::span &n : m.spans) {
        if (n.channel == DRUM_CHANNEL_INDEX)
            continue;
        int program = m.program_of.count(n.channel) ? m.program_of.at(n.channel) : 0;
        bool rings = program < 16 || (program >= 32 && program < 40);
        bool in_chord = false;
        int next = n.end + m.division;
        for (const midi_summary::span &o : m.spans) {
            if (o.channel != n.channel)
                continue;
            in_chord |= o.start == n.start && o.pitch != n.pitch;
            if (o.start > n.start && o.start < next)
                next = o.start;
        }
        int end = n.end;
        if (in_chord)
            end = n.end;
        else if (rings)
            end = std::max(n.end, next);
        else if (next - n.end <= m.division / 12)
            end = next;     // the short breath between the notes of a phrase
        notes.push_back({ n.channel, n.pitch, n.start, end });
    }
    std::set<rub> found;
    int eighth = m.division / 2, bar = 4 * m.division;
    for (size_t i = 0; i < notes.size(); i++)
        for (size_t j = i + 1; j < notes.size(); j++) {
            const sounding &a = notes[i], &b = notes[j];
            int interval = std::abs(a.pitch - b.pitch);
            if (interval != 1 && interval != 11)
                continue;
            int from = std::max(a.start, b.start), to = std::min(a.end, b.end);
            if (to - from >= eighth)
            {
                const sounding &low = a.pitch < b.pitch ? a : b, &high = a.pitch < b.pitch ? b : a;
                found.insert({ from / bar, low.pitch, high.pitch, to - from, low.channel + 1, high.channel + 1 });
            }
        }
    return std::vector<rub>(found.begin(), found.end());
}

// No two voices rub a minor second or a major seventh against each other
// for an eighth or longer, except where the harmony asks for it (listed).
TEST(Music, NoVoicesRubASemitoneForAnEighth)
{
    struct allowed {
        const char *piece;
        int bar, pitch_a, pitch_b;
    };
    const allowed harmony[] = {
        // The tune's lower neighbour E between two Fs, over the bass's F.
        { "game", 2, 53, 64 },
        { "game", 10, 53, 64 },
        // The major seventh over a held chord as its colour: B over C in
        // the bridge and over A minor (its ninth) in C; E over F.
        { "game", 22, 60, 71 },
        { "game", 24, 60, 71 },
        { "game", 26, 65, 76 },
        { "game", 29, 60, 71 },
        { "game", 48, 65, 76 },
    };
    for (const piece &p : pieces()) {
        SCOPED_TRACE(p.name);
        midi_summary m = read_midi(p.bytes);
        ASSERT_TRUE(m.valid) << m.error;
        for (const rub &r : rubs_of(m)) {
            bool listed = false;
            for (const allowed &a : harmony)
                listed |= p.name == std::string(a.piece) && a.bar == r.bar && a.pitch_a == r.pitch_a
                    && a.pitch_b == r.pitch_b;
            EXPECT_TRUE(listed) << "bar " << r.bar << ": keys " << r.pitch_a << " (channel " << r.channel_a
                                << ") and " << r.pitch_b << " (channel " << r.channel_b << ") for " << r.ticks
                                << " ticks";
        }
    }
}

// The patch index (default_cfg) that pat2dat writes into the patch set:
// program lines "N name" (N = program + 1) and, after "begin_multipatch",
// drum lines "key name".
struct patch_index {
    std::map<int, std::string> program_patch, drum_patch;
};

static patch_index read_patch_index(const std::string &text)
{
    patch_index index;
    std::istringstream in(text);
    std::string line;
    bool drums = false;
    while (std::getline(in, line)) {
        if (line.find("begin_multipatch") != std::string::npos) {
            drums = true;
            continue;
        }
        std::istringstream words(line);
        int number;
        std::string name;
        if (!(words >> number >> name))
            continue;
        if (drums)
            index.drum_patch[number] = name;
        else
            index.program_patch[number - 1] = name;
    }
    return index;
}

// The build's patch set holds a patch for every program (and piano, which
// the library always loads) and every drum the two themes use.
TEST(Music, PatchSetHoldsEveryInstrumentTheThemesUse)
{
    start_library();
    DATAFILE *patches = load_datafile(PATCH_SET);
    ASSERT_NE(patches, nullptr) << PATCH_SET;
    std::set<std::string> objects;
    std::string index_text;
    for (int i = 0; patches[i].type != DAT_END; i++) {
        std::string name = get_datafile_property(&patches[i], DAT_ID('N', 'A', 'M', 'E'));
        if (patches[i].type == DAT_ID('P', 'A', 'T', ' '))
            objects.insert(name);
        if (name == "default_cfg")
            index_text.assign((const char *)patches[i].dat, (size_t)patches[i].size);
    }
    ASSERT_FALSE(index_text.empty()) << "no patch index";
    patch_index index = read_patch_index(index_text);

    for (const piece &p : pieces()) {
        SCOPED_TRACE(p.name);
        midi_summary m = read_midi(p.bytes);
        std::set<int> programs = m.programs;
        programs.insert(0);
        for (int program : programs) {
            ASSERT_EQ(index.program_patch.count(program), 1u) << "program " << program;
            EXPECT_EQ(objects.count(index.program_patch[program]), 1u)
                << "program " << program << " (" << index.program_patch[program] << ") missing";
        }
        for (int k : m.drum_keys) {
            ASSERT_EQ(index.drum_patch.count(k), 1u) << "drum key " << k;
            EXPECT_EQ(objects.count(index.drum_patch[k]), 1u)
                << "drum key " << k << " (" << index.drum_patch[k] << ") missing";
        }
    }
    // Only what the themes use: far below the whole General MIDI set.
    EXPECT_LT(objects.size(), 20u);
    unload_datafile(patches);
}

struct effect {
    const char *name;
    sample_data sound;
    double min_ms, max_ms;
};

// Both samples rise from and fall back to silence smoothly, stay clear of
// clipping, and last what the game needs: the beep is over before the next
// beep of a fanfare (83 ms later).
TEST(Samples, StartAndEndInSilenceWithoutPops)
{
    const effect effects[] = { { "match", make_match_sample(), 50, 75 }, { "move", make_move_sample(), 15, 45 } };
    for (const effect &e : effects) {
        SCOPED_TRACE(e.name);
        const std::vector<int16_t> &f = e.sound.frames;
        ASSERT_GT(e.sound.freq, 0);
        double ms = 1000.0 * f.size() / e.sound.freq;
        EXPECT_GE(ms, e.min_ms);
        EXPECT_LE(ms, e.max_ms);

        int peak = 0;
        for (int16_t v : f)
            peak = std::max(peak, std::abs((int)v));
        EXPECT_GT(peak, 16000);   // loud enough to hear over the music
        EXPECT_LT(peak, 31000);   // with headroom

        // The first and last frames are silent, the sound swells in over
        // its first frames instead of stepping in, and has faded out over
        // its last millisecond instead of being cut.
        EXPECT_LE(std::abs((int)f.front()), peak / 100);
        EXPECT_LE(std::abs((int)f.back()), peak / 100);
        int onset = 0, tail = 0;
        for (int i = 0; i < e.sound.freq / 10000; i++)
            onset = std::max(onset, std::abs((int)f[i]));
        for (size_t i = f.size() - e.sound.freq / 1000; i < f.size(); i++)
            tail = std::max(tail, std::abs((int)f[i]));
        EXPECT_LE(onset, peak / 5);
        EXPECT_LE(tail, peak / 10);
    }
}

// The keys that the recording test plays from the start of the first game
// (Down, Space, Up, Right, Down, one move after another) make a 4-run in the
// middle row: 10 points and four beeps five frames apart after five clicks.
TEST(Samples, RecordedKeySequenceMakesAMatchWithFourBeeps)
{
    const int keys[5] = { KEY_DOWN, KEY_SPACE, KEY_UP, KEY_RIGHT, KEY_DOWN };
    game_run run;
    start_game_run(run);
    for (int k : keys) {
        key[k] = 1;
        run_frames(run, 6);
        key[k] = 0;
        run_frames(run, 24);
    }
    run_frames(run, 30);
    EXPECT_EQ(run.game.score, 10);
    std::vector<int> clicks = sample_frames(run, DAT_MOVE_SOUND);
    std::vector<int> beeps = sample_frames(run, DAT_MATCH_SOUND);
    ASSERT_EQ(clicks.size(), 5u);
    ASSERT_EQ(beeps.size(), 4u);
    EXPECT_GT(beeps[0], clicks[4] + 20);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(beeps[i] - beeps[i - 1], 5);
}
