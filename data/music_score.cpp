// The score helpers and the Standard MIDI File writer behind the game's
// two themes (the notes themselves are in music_game.cpp and
// music_menu.cpp).
#include "data/music_score.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/big_endian.h"

// A chord: its root as a pitch class and its tones as intervals above it.
struct chord_shape {
    int root;
    int tones[5];
    int tone_count;
    int bass;       // pitch class of the bass note (the root unless "/X")
};

// Pitch classes of the note letters A..G.
static const int LETTER_CLASS[7] = { 9, 11, 0, 2, 4, 5, 7 };

// Reads a note letter with its sharp or flat at *p; returns its semitone
// above C, not wrapped: "Cb" is -1, "B#" is 12.
static int read_note_letter(const char *&p)
{
    int pc = LETTER_CLASS[toupper(*p) - 'A'];
    p++;
    if (*p == '#') {
        pc++;
        p++;
    } else if (*p == 'b') {
        pc--;
        p++;
    }
    return pc;
}

// Reads a note letter with its sharp or flat at *p; returns a pitch class.
static int read_pitch_class(const char *&p)
{
    return (read_note_letter(p) + 12) % 12;
}

// Parses one chord symbol such as "Am", "G7", "Fmaj7", "C/E".
static chord_shape parse_chord(const std::string &symbol)
{
    chord_shape c;
    const char *p = symbol.c_str();
    c.root = read_pitch_class(p);
    std::string quality;
    while (*p && *p != '/')
        quality += *p++;
    c.bass = c.root;
    if (*p == '/') {
        p++;
        c.bass = read_pitch_class(p);
    }

    int third = 4, fifth = 7, extra = -1;
    if (quality == "m") {
        third = 3;
    } else if (quality == "7") {
        extra = 10;
    } else if (quality == "m7") {
        third = 3;
        extra = 10;
    } else if (quality == "maj7") {
        extra = 11;
    } else if (quality == "sus4") {
        third = 5;
    } else if (quality == "sus2") {
        third = 2;
    } else if (quality == "add9") {
        extra = 14;
    } else if (quality == "dim") {
        third = 3;
        fifth = 6;
    } else if (!quality.empty()) {
        abort();   // a typing mistake in the score
    }
    c.tone_count = 0;
    c.tones[c.tone_count++] = 0;
    c.tones[c.tone_count++] = third;
    c.tones[c.tone_count++] = fifth;
    if (extra >= 0)
        c.tones[c.tone_count++] = extra;
    return c;
}

// Splits a chords text into one chord per half bar (a whole-bar chord
// fills both halves).
static std::vector<chord_shape> chords_by_half_bar(const char *chords)
{
    std::vector<chord_shape> halves;
    const char *p = chords;
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        std::string bar;
        while (*p && *p != ' ')
            bar += *p++;
        size_t dot = bar.find('.');
        if (dot == std::string::npos) {
            chord_shape c = parse_chord(bar);
            halves.push_back(c);
            halves.push_back(c);
        } else {
            halves.push_back(parse_chord(bar.substr(0, dot)));
            halves.push_back(parse_chord(bar.substr(dot + 1)));
        }
    }
    return halves;
}

// The lowest key >= low with pitch class pc.
static int key_at_or_above(int pc, int low)
{
    int key = low - (low % 12) + pc;
    if (key < low)
        key += 12;
    return key;
}

// Adds one note, shortened by a small gap unless legato, so that repeated
// keys always get their note-off before the next note-on.
static void put_note(music_track &track, int start, int length, int pitch,
                     int velocity, bool legato)
{
    int gap = legato ? 2 : std::min(length / 4, SIXTEENTH / 3);
    midi_note n = { start, std::max(length - gap, 1), pitch,
                    std::max(1, std::min(127, velocity)) };
    track.notes.push_back(n);
}

// A little weight for notes on the strong beats and a little less for
// those between the beats, so that a tune phrases like a player's.
static int metric_accent(int tick)
{
    int in_bar = tick % BAR;
    if (in_bar == 0)
        return 8;
    if (in_bar == BAR / 2)
        return 4;
    if (in_bar % TICKS_PER_QUARTER == 0)
        return 0;
    if (in_bar % (TICKS_PER_QUARTER / 2) == 0)
        return -4;
    return -8;
}

int add_melody(music_track &track, int start, const char *text, int velocity)
{
    int t = start;
    const char *p = text;
    while (*p) {
        while (*p == ' ' || *p == '|')
            p++;
        if (!*p)
            break;
        bool rest = (*p == 'r');
        int pitch = 0;
        if (rest) {
            p++;
        } else {
            // Not wrapped to 0..11: "Cb4" is the B just below C4.
            int pc = read_note_letter(p);
            int octave = *p++ - '0';
            pitch = 12 * (octave + 1) + pc;
        }
        if (*p++ != ':')
            abort();
        int sixteenths = (int)strtol(p, (char **)&p, 10);
        bool accent = false, legato = false;
        while (*p == '!' || *p == '_') {
            if (*p == '!')
                accent = true;
            else
                legato = true;
            p++;
        }
        int length = sixteenths * SIXTEENTH;
        if (!rest)
            put_note(track, t, length, pitch,
                     velocity + metric_accent(t) + (accent ? 14 : 0), legato);
        t += length;
    }
    return t;
}

// The chord under sixteenth step of the bar whose first half is
// halves[first_half]; a rhythm of steps sixteenths covers the whole bar.
static const chord_shape &chord_at_step(const std::vector<chord_shape> &halves,
                                        size_t first_half, int step, int steps)
{
    return halves[first_half + (step >= steps / 2 ? 1 : 0)];
}

// Length in sixteenths of the strike at step of a rhythm: the step itself
// and the '-' that hold it.
static int strike_length(const char *rhythm, int step)
{
    int n = (int)strlen(rhythm);
    int length = 1;
    while (step + length < n && rhythm[step + length] == '-')
        length++;
    return length;
}

void add_chords(music_track &track, int start, const char *chords,
                const char *rhythm, int low, int velocity)
{
    std::vector<chord_shape> halves = chords_by_half_bar(chords);
    int steps = (int)strlen(rhythm);
    for (size_t h = 0; h < halves.size(); h += 2) {
        int bar_start = start + (int)(h / 2) * BAR;
        for (int s = 0; s < steps; s++) {
            if (rhythm[s] != 'x' && rhythm[s] != 'X')
                continue;
            const chord_shape &c = chord_at_step(halves, h, s, steps);
            int accent = rhythm[s] == 'X' ? 12 : 0;
            for (int i = 0; i < c.tone_count; i++) {
                int pc = (c.root + c.tones[i]) % 12;
                put_note(track, bar_start + s * SIXTEENTH,
                         strike_length(rhythm, s) * SIXTEENTH,
                         key_at_or_above(pc, low), velocity + accent, false);
            }
        }
    }
}

void add_arpeggio(music_track &track, int start, const char *chords,
                  const char *rhythm, int low, int velocity)
{
    std::vector<chord_shape> halves = chords_by_half_bar(chords);
    int steps = (int)strlen(rhythm);
    for (size_t h = 0; h < halves.size(); h += 2) {
        int bar_start = start + (int)(h / 2) * BAR;
        int index = 0;
        for (int s = 0; s < steps; s++) {
            if (rhythm[s] != 'x' && rhythm[s] != 'X')
                continue;
            const chord_shape &c = chord_at_step(halves, h, s, steps);
            // Tones of the chord over two octaves, in ascending order.
            std::vector<int> keys;
            for (int octave = 0; octave < 2; octave++)
                for (int i = 0; i < c.tone_count; i++)
                    keys.push_back(key_at_or_above((c.root + c.tones[i]) % 12, low) + 12 * octave);
            std::sort(keys.begin(), keys.end());
            while (!keys.empty() && keys.back() > low + 23)
                keys.pop_back();
            // Up the chord and back down again.
            int cycle = 2 * (int)keys.size() - 2;
            int i = index % cycle;
            int key = i < (int)keys.size() ? keys[i] : keys[cycle - i];
            int accent = (s % 4 == 0) ? 10 : 0;
            put_note(track, bar_start + s * SIXTEENTH,
                     strike_length(rhythm, s) * SIXTEENTH, key, velocity + accent, false);
            index++;
        }
    }
}

void add_bass(music_track &track, int start, const char *chords,
              const char *rhythm, int low, int velocity)
{
    std::vector<chord_shape> halves = chords_by_half_bar(chords);
    int steps = (int)strlen(rhythm);
    for (size_t h = 0; h < halves.size(); h += 2) {
        int bar_start = start + (int)(h / 2) * BAR;
        for (int s = 0; s < steps; s++) {
            char k = rhythm[s];
            if (k == '-' || k == '.')
                continue;
            const chord_shape &c = chord_at_step(halves, h, s, steps);
            int root = key_at_or_above(c.bass, low);
            int key = root;
            if (k == 'o')
                key = root + 12;
            else if (k == '5')
                key = key_at_or_above((c.root + c.tones[2]) % 12, root);
            else if (k == '3')
                key = key_at_or_above((c.root + c.tones[1]) % 12, root);
            int accent = (s % 8 == 0) ? 12 : 0;
            put_note(track, bar_start + s * SIXTEENTH,
                     strike_length(rhythm, s) * SIXTEENTH, key, velocity + accent, false);
        }
    }
}

void add_drums(music_track &track, int start, int bars, int key,
               const char *pattern, int velocity)
{
    int steps = (int)strlen(pattern);
    int total = bars * 16;
    for (int s = 0; s < total; s++) {
        char k = pattern[s % steps];
        if (k == '.')
            continue;
        int v = velocity;
        if (k == 'X')
            v += 20;
        else if (k == 'o')
            v -= 30;
        // Drum notes are short: one sixteenth at most, so that the next hit
        // of the same drum always finds its key released.
        put_note(track, start + s * SIXTEENTH, SIXTEENTH, key, v, false);
    }
}

void add_danger_pulse(music_track &danger, int start, const char *chords)
{
    // Octaves struck together, damped at once: a pulse, not a ringing line.
    add_bass(danger, start, chords, "..r-..r-..r-..r.", 31, 84);
    add_bass(danger, start, chords, "..o-..o-..o-..o.", 31, 76);
}

music_track danger_track()
{
    return { "Danger", DANGER_CHANNEL, GM_PIANO, 0, 64, {}, true, {} };
}

// Whether key sounds a minor second or a major seventh against a note of
// tune that sounds in from..to.
static bool rubs_against(int key, int from, int to, const music_track &tune)
{
    for (const midi_note &t : tune.notes) {
        int interval = std::abs(t.pitch - key);
        if ((interval == 1 || interval == 11) && t.start < to && t.start + t.length + SIXTEENTH / 3 > from)
            return true;
    }
    return false;
}

void avoid_rubs(music_track &line, const music_track &tune)
{
    const int eighth = 2 * SIXTEENTH, half_bar = BAR / 2;
    std::vector<midi_note> original = line.notes;
    for (midi_note &n : line.notes) {
        if (!rubs_against(n.pitch, n.start, n.start + eighth, tune))
            continue;
        int best = -1;
        for (const midi_note &o : original) {
            if (o.start / half_bar != n.start / half_bar || o.pitch == n.pitch)
                continue;
            if (rubs_against(o.pitch, n.start, n.start + eighth, tune))
                continue;
            if (best < 0 || std::abs(o.pitch - n.pitch) < std::abs(best - n.pitch))
                best = o.pitch;
        }
        if (best >= 0)
            n.pitch = best;
    }
}

// Writes a variable-length quantity.
static void put_varlen(std::vector<uint8_t> &out, uint32_t value)
{
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = value & 0x7F;
    while (value >>= 7)
        bytes[n++] = (uint8_t)(0x80 | (value & 0x7F));
    while (n > 0)
        out.push_back(bytes[--n]);
}

// One timed MIDI event before encoding. At equal times note-offs sort
// first, so a key struck again at the moment it ends is released first.
struct timed_event {
    int time;
    int order;              // 0 set-up, 1 note-off, 2 note-on
    std::vector<uint8_t> bytes;
};

// Appends a track chunk holding events (sorted here) and an end of track
// at length ticks.
static void put_track(std::vector<uint8_t> &out, std::vector<timed_event> events, int length)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const timed_event &a, const timed_event &b) {
                         if (a.time != b.time)
                             return a.time < b.time;
                         return a.order < b.order;
                     });
    std::vector<uint8_t> data;
    int now = 0;
    for (const timed_event &e : events) {
        put_varlen(data, (uint32_t)(e.time - now));
        data.insert(data.end(), e.bytes.begin(), e.bytes.end());
        now = e.time;
    }
    put_varlen(data, (uint32_t)(length - now));
    const uint8_t end_of_track[] = { 0xFF, 0x2F, 0x00 };
    data.insert(data.end(), end_of_track, end_of_track + 3);

    const uint8_t mtrk[] = { 'M', 'T', 'r', 'k' };
    out.insert(out.end(), mtrk, mtrk + 4);
    put_big_endian(out, (uint32_t)data.size(), 4);
    out.insert(out.end(), data.begin(), data.end());
}

// A meta event holding a text (track name).
static timed_event text_event(int type, const char *text)
{
    timed_event e = { 0, 0, { 0xFF, (uint8_t)type, (uint8_t)strlen(text) } };
    e.bytes.insert(e.bytes.end(), text, text + strlen(text));
    return e;
}

std::vector<uint8_t> write_midi_file(const std::vector<music_track> &tracks,
                                     int beats_per_minute, int length)
{
    std::vector<uint8_t> out = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 };
    put_big_endian(out, (uint32_t)(tracks.size() + 1), 2);
    put_big_endian(out, TICKS_PER_QUARTER, 2);

    // Tempo track: tempo and 4/4 time.
    uint32_t tempo = 60000000u / (uint32_t)beats_per_minute;
    std::vector<timed_event> meta;
    meta.push_back({ 0, 0, { 0xFF, 0x51, 0x03, (uint8_t)(tempo >> 16),
                             (uint8_t)(tempo >> 8), (uint8_t)tempo } });
    meta.push_back({ 0, 0, { 0xFF, 0x58, 0x04, 4, 2, 24, 8 } });
    put_track(out, meta, length);

    // The library's player wakes at most every 25 ms: an event less than
    // 25 ms before the next makes the next one late, and whatever lateness
    // is left when a piece loops is lost for good (each pass came 20 ms
    // late). So the last 50 ms of a piece hold no event but its end: notes
    // that would end there end just before.
    double tick_seconds = 60.0 / beats_per_minute / TICKS_PER_QUARTER;
    int quiet_tail = (int)std::ceil(0.050 / tick_seconds);

    for (const music_track &t : tracks) {
        std::vector<timed_event> events;
        uint8_t ch = (uint8_t)t.channel;
        events.push_back(text_event(0x03, t.name));
        if (t.program >= 0)
            events.push_back({ 0, 0, { (uint8_t)(0xC0 | ch), (uint8_t)t.program } });
        // The library resets every channel to full volume when a piece
        // starts or loops, and takes a volume controller into account only
        // after the notes struck at the same moment: the notes on the first
        // beat would sound louder than the same notes anywhere else. So the
        // track's volume goes into each velocity instead, as the library
        // would scale it, and the channel keeps its full volume; only a
        // track whose volume the game changes while it plays sends it.
        if (t.volume_by_controller)
            events.push_back({ 0, 0, { (uint8_t)(0xB0 | ch), 7, (uint8_t)t.volume } });
        events.push_back({ 0, 0, { (uint8_t)(0xB0 | ch), 10, (uint8_t)t.pan } });
        for (const std::pair<int, int> &v : t.volume_changes)
            events.push_back({ v.first, 0, { (uint8_t)(0xB0 | ch), 7, (uint8_t)v.second } });
        for (const midi_note &n : t.notes) {
            int end = std::min(n.start + n.length, length);
            if (n.start >= length || end <= n.start)
                abort();   // a note outside the piece: a mistake in the score
            if (end > length - quiet_tail && n.start < length - quiet_tail)
                end = length - quiet_tail;
            int velocity = t.volume_by_controller ? n.velocity
                                                  : std::max(1, n.velocity * (t.volume + 1) / 128);
            events.push_back({ n.start, 2, { (uint8_t)(0x90 | ch), (uint8_t)n.pitch,
                                             (uint8_t)velocity } });
            events.push_back({ end, 1, { (uint8_t)(0x80 | ch), (uint8_t)n.pitch, 0 } });
        }
        put_track(out, events, length);
    }
    return out;
}
