// The game theme: C major, 150 beats a minute, 64 bars (102.4 s), looped by
// the game without a seam: every part ends on the last bar line, and the
// turnaround runs straight on into the tune at the top, so the loop never
// falls back to an intro.
//
//   bars  0-7   A           the tune, ocarina lead, piano off-beats
//         8-15  A'          the tune again, answered higher, a little louder
//        16-23  B           the bridge, longer notes, softer
//        24-31  C           in A minor, a slower song over a half-time beat
//        32-39  C'          C answered, building up
//        40-43  break       kick and hats only, marimba in front, quiet
//        44-51  B'          the bridge a third higher
//        52-59  A''         the last A, climbing to the top of the piece
//        60-63  turnaround  a running phrase back into A
//
// A danger layer on channel 5 (low piano octaves on the off-beats) is
// silent in the file; the game turns it up as the board fills.
//
// The lead is an ocarina an octave below the written tune, soft and nearly
// free of overtones; it, the marimba and the piano keep their notes below
// about 1 kHz, so the match beep (1568 Hz) and the move clicks
// (1.4-3.5 kHz) sound above the music rather than inside it.
#include "data/music_score.h"
#include "data/sound_data.h"

#include <algorithm>
#include <cstdlib>

static const char *A_CHORDS = "C Am F G C Am Dm.G C";
static const char *B_CHORDS = "F G Em Am F G Am G";
static const char *BREAK_CHORDS = "Am F C G";
static const char *TURN_CHORDS = "F G Em.Am Dm.G";
static const char *C_CHORDS = "Am Em F C Dm Am F.G E";
static const char *C2_CHORDS = "Am Em F C Dm G C E7";

static const char *TUNE_A =
    "E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 | A5:2 C6:2 E6:4 D6:2 C6:2 A5:4 |"
    "F5:2 A5:2 C6:2 A5:2 G5:2 F5:2 E5:2 F5:2 | G5:4 A5:2 B5:2 D6:8_ |"
    "E6:2 D6:2 C6:2 G5:2 E5:2 G5:2 C6:4 | C6:2 B5:2 A5:2 E5:2 A5:4 C6:4 |"
    "D6:3 C6:1 B5:2 A5:2 G5:2 A5:2 B5:4 | C6:8_ r:4 G5:2 B5:2";

static const char *TUNE_A2 =
    "E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 | A5:2 C6:2 E6:4 D6:2 C6:2 A5:4 |"
    "F5:2 A5:2 C6:2 A5:2 G5:2 F5:2 E5:2 F5:2 | G5:4 B5:2 D6:2 G6:6_ F6:2 |"
    "E6:2 F6:2 G6:4! E6:2 C6:2 G5:4 | A5:2 C6:2 E6:2 A6:2 G6:4 E6:4 |"
    "F6:2 E6:2 D6:2 C6:2 B5:2 C6:2 D6:4 | C6:12_ r:4";

static const char *TUNE_B =
    "A5:4 C6:4 F6:6_ E6:2 | D6:4 B5:4 G5:8_ |"
    "G5:2 B5:2 E6:4 D6:2 B5:2 G5:4 | A5:4 C6:4 E6:8_ |"
    "F6:4 E6:2 D6:2 C6:4 A5:4 | B5:4 D6:2 B5:2 G5:8_ |"
    "C6:2 B5:2 A5:2 B5:2 C6:2 D6:2 E6:4 | D6:8_ G5:2 A5:2 B5:2 D6:2";

// The last A: it starts as before, then climbs an octave to the top of
// the piece.
static const char *TUNE_A3 =
    "E5:2 G5:2 C6:4 B5:2 G5:2 E5:4 | A5:2 C6:2 E6:4 D6:2 C6:2 A5:4 |"
    "F5:2 A5:2 C6:2 F6:2 A6:4 G6:2 F6:2 | G6:4 F6:2 E6:2 D6:8_ |"
    "E6:2 G6:2 C7:4! B6:2 G6:2 E6:4 | A6:2 G6:2 E6:2 C6:2 A5:4 C6:4 |"
    "D6:2 F6:2 A6:4 G6:2 F6:2 D6:2 B5:2 | C6:12_ r:4";

// The bridge again, a third higher, running down into the last A.
static const char *TUNE_B2 =
    "C6:4 F6:4 A6:6_ G6:2 | F6:4 D6:4 B5:8_ |"
    "B5:2 E6:2 G6:4 E6:2 D6:2 B5:4 | C6:4 E6:4 A6:8_ |"
    "A6:4 G6:2 F6:2 E6:4 C6:4 | D6:4 G6:2 F6:2 D6:8_ |"
    "E6:2 D6:2 C6:2 D6:2 E6:2 F6:2 G6:4 | G6:8_ F6:2 D6:2 B5:2 G5:2";

// C, in A minor: a slower song over a half-time beat, then answered.
static const char *TUNE_C =
    "A5:6_ C6:2 B5:4 A5:4 | G5:6_ E5:2 B5:8_ |"
    "A5:4 C6:4 F6:4 E6:2 D6:2 | E6:8_ C6:4 G5:4 |"
    "F5:4 A5:4 D6:6_ C6:2 | C6:4 B5:2 A5:2 E5:8_ |"
    "F5:2 A5:2 C6:4 B5:2 D6:2 G6:4 | G#5:4 B5:4 E6:8_";

static const char *TUNE_C2 =
    "E6:6_ D6:2 C6:4 A5:4 | B5:6_ G5:2 E5:8_ |"
    "F5:2 A5:2 C6:2 F6:2 A6:4 G6:4 | E6:4 G6:4 C6:8_ |"
    "D6:2 E6:2 F6:4 A5:4 D6:4 | B5:4 D6:4 G6:6_ F6:2 |"
    "E6:4 C6:4 G5:4 E6:4 | E6:4 D6:2 B5:2 G#5:8_";

// The turnaround runs on, step by step, into the tune at the top.
static const char *TUNE_TURN =
    "C6:2 A5:2 F5:2 A5:2 C6:2 F6:2 E6:2 C6:2 | D6:2 B5:2 G5:2 B5:2 D6:2 G6:2 F6:2 D6:2 |"
    "E6:4 B5:4 C6:4 E6:4 | F6:4 D6:4 B5:2 A5:2 G5:2 F5:2";

// Drum patterns, one sixteenth per character.
static const char *KICK_MAIN = "X.......x.x.....";
static const char *SNARE_MAIN = "....x.......x...";
static const char *HAT_MAIN = "x.o.x.o.x.o.x.oo";
static const char *KICK_BREAK = "x.......x.......";
static const char *HAT_BREAK = "..x...x...x...x.";
static const char *SNARE_FILL = "....x...x.x.xxXX";

// The lead sounds this far below the written tune.
static const int LEAD_TRANSPOSE = -12;

// Adds the tune of one section and checks it fills exactly its bars.
static void tune(music_track &lead, int bar, const char *text, int bars)
{
    size_t first = lead.notes.size();
    if (add_melody(lead, bar * BAR, text, 92) != (bar + bars) * BAR)
        abort();
    for (size_t i = first; i < lead.notes.size(); i++)
        lead.notes[i].pitch += LEAD_TRANSPOSE;
}

// Drums of a section of bars bars at bar: the main groove with a crash on
// its first beat, and a snare fill in its last bar when fill is set.
static void groove(music_track &drums, int bar, int bars, bool fill)
{
    int start = bar * BAR;
    int plain = fill ? bars - 1 : bars;
    add_drums(drums, start, 1, DRUM_CRASH, "X...............", 80);
    add_drums(drums, start, bars, DRUM_KICK, KICK_MAIN, 88);
    add_drums(drums, start, plain, DRUM_SNARE, SNARE_MAIN, 78);
    add_drums(drums, start, bars, DRUM_CLOSED_HAT, HAT_MAIN, 58);
    if (fill)
        add_drums(drums, start + plain * BAR, 1, DRUM_SNARE, SNARE_FILL, 72);
}

// Scales the velocity of every note struck in bars from..to-1 by percent,
// so that the sections of the piece have dynamics of their own.
static void dynamics(std::vector<music_track> &tracks, int from, int to, int percent)
{
    for (music_track &t : tracks)
        for (midi_note &n : t.notes)
            if (n.start >= from * BAR && n.start < to * BAR)
                n.velocity = std::max(1, std::min(127, n.velocity * percent / 100));
}

std::vector<uint8_t> make_game_music()
{
    music_track lead = { "Lead", 0, GM_OCARINA, 34, 64, {}, false, {} };
    music_track piano = { "Piano", 1, GM_PIANO, 46, 44, {}, false, {} };
    music_track marimba = { "Marimba", 2, GM_MARIMBA, 52, 86, {}, false, {} };
    music_track bass = { "Bass", 3, GM_FINGER_BASS, 66, 64, {}, false, {} };
    music_track drums = { "Drums", DRUM_CHANNEL, -1, 66, 64, {}, false, {} };
    music_track danger = danger_track();

    const char *off_beats = "..x...x...x...x.";
    const char *drive = "r-r-o-r-r-r-o-5-";

    // A at bar 0, A' at 8, the last A at 52.
    const int a_bars[3] = { 0, 8, 52 };
    const char *a_tunes[3] = { TUNE_A, TUNE_A2, TUNE_A3 };
    for (int i = 0; i < 3; i++) {
        int bar = a_bars[i];
        tune(lead, bar, a_tunes[i], 8);
        add_chords(piano, bar * BAR, A_CHORDS, off_beats, 55, 62);
        add_arpeggio(marimba, bar * BAR, A_CHORDS, "x.x.x.x.x.x.x.x.", 55, 52);
        add_bass(bass, bar * BAR, A_CHORDS, drive, 36, 88);
        groove(drums, bar, 8, true);
        add_danger_pulse(danger, bar * BAR, A_CHORDS);
    }

    // B at 16 and B' at 44: held chords, a bouncier bass, open hats on the
    // "and"s.
    const int b_bars[2] = { 16, 44 };
    const char *b_tunes[2] = { TUNE_B, TUNE_B2 };
    for (int i = 0; i < 2; i++) {
        int bar = b_bars[i];
        tune(lead, bar, b_tunes[i], 8);
        add_chords(piano, bar * BAR, B_CHORDS, "x-----x-----x-x.", 55, 64);
        add_arpeggio(marimba, bar * BAR, B_CHORDS, "x.xx.xx.x.xx.xx.", 60, 54);
        add_bass(bass, bar * BAR, B_CHORDS, "r--r--o-r--r--5-", 36, 88);
        groove(drums, bar, 8, true);
        add_drums(drums, bar * BAR, 8, DRUM_OPEN_HAT, "..............x.", 50);
        add_danger_pulse(danger, bar * BAR, B_CHORDS);
    }

    // C at 24 and C' at 32: half-time, the kick on one, the snare on three;
    // C' has the full groove again.
    tune(lead, 24, TUNE_C, 8);
    tune(lead, 32, TUNE_C2, 8);
    add_chords(piano, 24 * BAR, C_CHORDS, "x-------x---x---", 55, 60);
    add_chords(piano, 32 * BAR, C2_CHORDS, off_beats, 55, 62);
    add_arpeggio(marimba, 24 * BAR, C_CHORDS, "x..x..x.x..x..x.", 55, 56);
    add_arpeggio(marimba, 32 * BAR, C2_CHORDS, "x.x.x.x.x.x.x.x.", 55, 54);
    add_bass(bass, 24 * BAR, C_CHORDS, "r-------5---r---", 36, 86);
    add_bass(bass, 32 * BAR, C2_CHORDS, drive, 36, 88);
    add_drums(drums, 24 * BAR, 1, DRUM_CRASH, "X...............", 70);
    add_drums(drums, 24 * BAR, 8, DRUM_KICK, "X.........x.....", 84);
    add_drums(drums, 24 * BAR, 7, DRUM_SNARE, "........x.......", 74);
    add_drums(drums, 24 * BAR, 8, DRUM_CLOSED_HAT, "x.o.x.o.x.o.x.o.", 52);
    add_drums(drums, 31 * BAR, 1, DRUM_SNARE, "........x.x.xxXX", 66);
    groove(drums, 32, 8, true);

    add_danger_pulse(danger, 24 * BAR, C_CHORDS);
    add_danger_pulse(danger, 32 * BAR, C2_CHORDS);

    // Break, bars 40-43.
    add_arpeggio(marimba, 40 * BAR, BREAK_CHORDS, "xxxxxxxxxxxxxxxx", 60, 74);
    add_chords(piano, 40 * BAR, BREAK_CHORDS, "x-------x-------", 55, 54);
    add_bass(bass, 40 * BAR, BREAK_CHORDS, "r-------r---5---", 36, 84);
    add_drums(drums, 40 * BAR, 1, DRUM_CRASH, "X...............", 72);
    add_drums(drums, 40 * BAR, 4, DRUM_KICK, KICK_BREAK, 84);
    add_drums(drums, 40 * BAR, 4, DRUM_CLOSED_HAT, HAT_BREAK, 62);
    add_drums(drums, 43 * BAR, 1, DRUM_SNARE, SNARE_FILL, 66);

    // Turnaround, bars 60-63, running on into A at the top.
    tune(lead, 60, TUNE_TURN, 4);
    add_chords(piano, 60 * BAR, TURN_CHORDS, off_beats, 55, 62);
    add_arpeggio(marimba, 60 * BAR, TURN_CHORDS, "x.x.x.x.x.x.x.x.", 55, 52);
    add_bass(bass, 60 * BAR, TURN_CHORDS, drive, 36, 88);
    groove(drums, 60, 4, true);
    add_danger_pulse(danger, 40 * BAR, BREAK_CHORDS);
    add_danger_pulse(danger, 60 * BAR, TURN_CHORDS);

    // The marimba's arpeggio passes through the lead's register: where it
    // would rub a semitone against the tune, it takes another chord tone.
    avoid_rubs(marimba, lead);

    std::vector<music_track> tracks = { lead, piano, marimba, bass, drums, danger };
    // Section by section: A mezzo-forte, A' and B' fuller, B and the break
    // softer, C softest and C' building, the last A loudest.
    dynamics(tracks, 8, 16, 110);
    dynamics(tracks, 16, 24, 76);
    dynamics(tracks, 24, 32, 62);
    dynamics(tracks, 32, 40, 86);
    dynamics(tracks, 40, 44, 70);
    dynamics(tracks, 44, 52, 105);
    dynamics(tracks, 52, 60, 115);
    dynamics(tracks, 60, 64, 108);
    return write_midi_file(tracks, 150, 64 * BAR);
}
