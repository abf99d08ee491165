// The game theme: C major, 150 beats a minute, 44 bars (70.4 s), looped by
// the game without a seam: every part ends on the last bar line and the
// piece starts again with the four-bar intro.
//
//   bars  0-3   intro       marimba broken chords, piano, bass, drums
//         4-11  A           square lead tune, piano off-beats
//        12-19  A'          the tune again, answered higher
//        20-27  B           the bridge, longer notes
//        28-31  break       kick and hats only, marimba in front
//        32-39  A           the tune once more
//        40-43  turnaround  a running phrase back into the intro
#include "data/music_score.h"
#include "data/sound_data.h"

#include <cstdlib>

static const char *INTRO_CHORDS = "C Am F G";
static const char *A_CHORDS = "C Am F G C Am Dm.G C";
static const char *B_CHORDS = "F G Em Am F G Am G";
static const char *BREAK_CHORDS = "Am F C G";
static const char *TURN_CHORDS = "F G Em.Am Dm.G";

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

static const char *TUNE_TURN =
    "C6:2 A5:2 F5:2 A5:2 C6:2 F6:2 E6:2 C6:2 | D6:2 B5:2 G5:2 B5:2 D6:2 G6:2 F6:2 D6:2 |"
    "E6:4 B5:4 C6:4 E6:4 | F6:4 D6:4 B5:2 G5:2 B5:2 D6:2";

// Drum patterns, one sixteenth per character.
static const char *KICK_MAIN = "X.......x.x.....";
static const char *SNARE_MAIN = "....x.......x...";
static const char *HAT_MAIN = "x.o.x.o.x.o.x.oo";
static const char *KICK_BREAK = "x.......x.......";
static const char *HAT_BREAK = "..x...x...x...x.";
static const char *SNARE_FILL = "....x...x.x.xxXX";

// Adds the tune of one section and checks it fills exactly its bars.
static void tune(music_track &lead, int bar, const char *text, int bars)
{
    if (add_melody(lead, bar * BAR, text, 92) != (bar + bars) * BAR)
        abort();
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

std::vector<uint8_t> make_game_music()
{
    music_track lead = { "Lead", 0, GM_SQUARE_LEAD, 41, 64, {} };
    music_track piano = { "Piano", 1, GM_PIANO, 63, 44, {} };
    music_track marimba = { "Marimba", 2, GM_MARIMBA, 68, 86, {} };
    music_track bass = { "Bass", 3, GM_FINGER_BASS, 75, 64, {} };
    music_track drums = { "Drums", DRUM_CHANNEL, -1, 82, 64, {} };

    const char *off_beats = "..x...x...x...x.";
    const char *drive = "r-r-o-r-r-r-o-5-";

    // Intro, bars 0-3.
    add_arpeggio(marimba, 0, INTRO_CHORDS, "xxxxxxxxxxxxxxxx", 67, 72);
    add_chords(piano, 0, INTRO_CHORDS, off_beats, 55, 54);
    add_bass(bass, 0, INTRO_CHORDS, drive, 36, 88);
    add_drums(drums, 0, 3, DRUM_KICK, KICK_MAIN, 88);
    add_drums(drums, 0, 4, DRUM_CLOSED_HAT, HAT_MAIN, 58);
    add_drums(drums, 3 * BAR, 1, DRUM_SNARE, SNARE_FILL, 70);

    // A, A', and A again at bar 32.
    const int a_bars[3] = { 4, 12, 32 };
    for (int i = 0; i < 3; i++) {
        int bar = a_bars[i];
        tune(lead, bar, i == 1 ? TUNE_A2 : TUNE_A, 8);
        add_chords(piano, bar * BAR, A_CHORDS, off_beats, 55, 62);
        add_arpeggio(marimba, bar * BAR, A_CHORDS, "x.x.x.x.x.x.x.x.", 55, 52);
        add_bass(bass, bar * BAR, A_CHORDS, drive, 36, 88);
        groove(drums, bar, 8, true);
    }

    // B, bars 20-27: held chords, a bouncier bass, open hats on the "and"s.
    tune(lead, 20, TUNE_B, 8);
    add_chords(piano, 20 * BAR, B_CHORDS, "x-----x-----x-x.", 55, 64);
    add_arpeggio(marimba, 20 * BAR, B_CHORDS, "x.xx.xx.x.xx.xx.", 67, 54);
    add_bass(bass, 20 * BAR, B_CHORDS, "r--r--o-r--r--5-", 36, 88);
    groove(drums, 20, 8, true);
    add_drums(drums, 20 * BAR, 8, DRUM_OPEN_HAT, "..............x.", 50);

    // Break, bars 28-31.
    add_arpeggio(marimba, 28 * BAR, BREAK_CHORDS, "xxxxxxxxxxxxxxxx", 67, 74);
    add_chords(piano, 28 * BAR, BREAK_CHORDS, "x-------x-------", 55, 54);
    add_bass(bass, 28 * BAR, BREAK_CHORDS, "r-------r---5---", 36, 84);
    add_drums(drums, 28 * BAR, 1, DRUM_CRASH, "X...............", 72);
    add_drums(drums, 28 * BAR, 4, DRUM_KICK, KICK_BREAK, 84);
    add_drums(drums, 28 * BAR, 4, DRUM_CLOSED_HAT, HAT_BREAK, 62);
    add_drums(drums, 31 * BAR, 1, DRUM_SNARE, SNARE_FILL, 66);

    // Turnaround, bars 40-43, leading back to the intro.
    tune(lead, 40, TUNE_TURN, 4);
    add_chords(piano, 40 * BAR, TURN_CHORDS, off_beats, 55, 62);
    add_arpeggio(marimba, 40 * BAR, TURN_CHORDS, "x.x.x.x.x.x.x.x.", 55, 52);
    add_bass(bass, 40 * BAR, TURN_CHORDS, drive, 36, 88);
    groove(drums, 40, 4, true);

    std::vector<music_track> tracks = { lead, piano, marimba, bass, drums };
    return write_midi_file(tracks, 150, 44 * BAR);
}
