// The two game themes of the higher levels, in the data file's objects 13
// and 14: the game moves on to them at levels 7 and 14, on a bar line.
// Each has its own key, groove and instruments, keeps the clicks' notes F
// and A in its scale, and, like the first theme, has a danger layer on
// channel 5 that the game brings in as the board fills.
//
// Levels 7-13: D minor, 132 beats a minute, 32 bars (58 s).
//   bars  0-7   A    clarinet tune over a tresillo on electric piano
//         8-15  B    the tune climbs over G minor, side stick on the backbeat
//        16-23  A    again, with the ride
//        24-31  B'   long notes over the same chords, back into A
//
// Levels 14 and up: B flat major, 168 beats a minute, 32 bars (46 s).
//   bars  0-7   A    flute tune, vibraphone chords, four on the floor
//         8-15  B    in G minor, claps and tambourine
//        16-23  A    again, the marimba running sixteenths under it
//        24-31  B    again, a snare fill into the top
#include "data/music_score.h"
#include "data/sound_data.h"

#include <cstdlib>

// Adds the tune of one section an octave below the written notes and
// checks it fills exactly its bars.
static void tune(music_track &lead, int bar, const char *text, int bars, int velocity)
{
    size_t first = lead.notes.size();
    if (add_melody(lead, bar * BAR, text, velocity) != (bar + bars) * BAR)
        abort();
    for (size_t i = first; i < lead.notes.size(); i++)
        lead.notes[i].pitch -= 12;
}

// The danger layer over the four sections.
static music_track danger_layer(const char *const *section_chords, int sections)
{
    music_track danger = danger_track();
    for (int s = 0; s < sections; s++)
        add_danger_pulse(danger, s * 8 * BAR, section_chords[s]);
    return danger;
}

static const char *DM_A_CHORDS = "Dm Bb F C Dm Bb Gm A";
static const char *DM_B_CHORDS = "Gm Dm Bb F Gm Dm Gm.A A";

static const char *DM_TUNE_A =
    "D5:3 E5:1 F5:2 A5:2 G5:4 F5:4 | F5:2 D5:2 Bb4:4 C5:2 D5:2 F5:4 |"
    "A5:3 G5:1 F5:2 C5:2 F5:4 A5:4 | G5:6_ E5:2 C5:4 r:4 |"
    "D5:3 E5:1 F5:2 A5:2 D6:4 C6:4 | Bb5:2 A5:2 G5:2 F5:2 D5:4 F5:4 |"
    "G5:3 A5:1 Bb5:2 G5:2 E5:4 G5:4 | A5:8_ C#5:4 E5:4";

static const char *DM_TUNE_B =
    "Bb5:4 A5:2 G5:2 D5:8_ | F5:4 E5:2 D5:2 A4:8_ |"
    "D5:2 F5:2 Bb5:4 A5:2 F5:2 D5:4 | C5:4 F5:4 A5:8_ |"
    "G5:2 Bb5:2 D6:4 C6:2 Bb5:2 G5:4 | A5:4 F5:2 D5:2 F5:4 A5:4 |"
    "Bb5:4 G5:4 A5:4 E5:4 | C#5:4 E5:4 A5:6_ G5:2";

static const char *DM_TUNE_B2 =
    "D6:8_ Bb5:8_ | A5:8_ F5:8_ |"
    "F5:4 Bb5:4 D6:8_ | C6:8_ A5:8_ |"
    "G5:4 Bb5:4 D6:4 G6:4 | F6:8_ D6:8_ |"
    "D6:4 Bb5:4 C#6:8_ | E6:4 C#6:4 A5:4 E5:4";

std::vector<uint8_t> make_game_music_2()
{
    music_track lead = { "Clarinet", 0, GM_CLARINET, 70, 60, {}, false, {} };
    music_track keys = { "Electric piano", 1, GM_ELECTRIC_PIANO, 58, 40, {}, false, {} };
    music_track bass = { "Bass", 3, GM_ACOUSTIC_BASS, 80, 64, {}, false, {} };
    music_track drums = { "Drums", DRUM_CHANNEL, -1, 64, 64, {}, false, {} };

    const char *sections[4] = { DM_A_CHORDS, DM_B_CHORDS, DM_A_CHORDS, DM_B_CHORDS };
    const char *tunes[4] = { DM_TUNE_A, DM_TUNE_B, DM_TUNE_A, DM_TUNE_B2 };
    const int velocity[4] = { 84, 88, 92, 80 };
    for (int s = 0; s < 4; s++) {
        int bar = 8 * s;
        tune(lead, bar, tunes[s], 8, velocity[s]);
        add_chords(keys, bar * BAR, sections[s], "x--x--x-..x--x-.", 53, 58);
        add_bass(bass, bar * BAR, sections[s], "r--5--o-r--5--r-", 38, 92);
        add_drums(drums, bar * BAR, 1, DRUM_CRASH, "X...............", 72);
        add_drums(drums, bar * BAR, 8, DRUM_KICK, "X..x..x...x.....", 84);
        add_drums(drums, bar * BAR, 7, DRUM_SIDE_STICK, "....x..o....x...", 76);
        add_drums(drums, (bar + 7) * BAR, 1, DRUM_SIDE_STICK, "....x..o..x.xxxx", 72);
        if (s == 2)
            add_drums(drums, bar * BAR, 8, DRUM_RIDE, "x.xxx.xxx.xxx.xx", 56);
        else
            add_drums(drums, bar * BAR, 8, DRUM_CLOSED_HAT, "x.x.x.x.x.x.x.x.", 54);
    }
    music_track danger = danger_layer(sections, 4);
    std::vector<music_track> tracks = { lead, keys, bass, drums, danger };
    return write_midi_file(tracks, 132, 32 * BAR);
}

static const char *BB_A_CHORDS = "Bb F Gm Eb Bb F Eb F";
static const char *BB_B_CHORDS = "Gm Eb Bb F Gm Eb Cm F";

static const char *BB_TUNE_A =
    "Bb5:2 D6:2 F6:4 D6:2 Bb5:2 F5:4 | A5:2 C6:2 F6:4 Eb6:2 C6:2 A5:4 |"
    "G5:2 Bb5:2 D6:4 C6:2 Bb5:2 G5:4 | G5:4 Bb5:4 Eb6:6_ D6:2 |"
    "F6:3 Eb6:1 D6:2 Bb5:2 F6:4 D6:4 | C6:3 Bb5:1 A5:2 F5:2 C6:4 A5:4 |"
    "G5:2 Bb5:2 Eb6:2 G6:2 F6:4 Eb6:4 | D6:4 C6:2 A5:2 F5:8_";

static const char *BB_TUNE_B =
    "D6:4 Bb5:4 G5:4 Bb5:4 | Eb6:4 Bb5:4 G5:8_ |"
    "F5:2 Bb5:2 D6:2 F6:2 D6:4 Bb5:4 | C6:8_ A5:4 F5:4 |"
    "G5:2 A5:2 Bb5:2 D6:2 G6:4 F6:4 | Eb6:4 D6:2 C6:2 Bb5:4 G5:4 |"
    "C6:4 Eb6:4 G6:4 Eb6:4 | F6:4 Eb6:2 D6:2 C6:4 A5:4";

std::vector<uint8_t> make_game_music_3()
{
    music_track lead = { "Flute", 0, GM_FLUTE, 72, 70, {}, false, {} };
    music_track vibes = { "Vibraphone", 1, GM_VIBRAPHONE, 56, 44, {}, false, {} };
    music_track marimba = { "Marimba", 2, GM_MARIMBA, 48, 88, {}, false, {} };
    music_track bass = { "Bass", 3, GM_FINGER_BASS, 70, 64, {}, false, {} };
    music_track drums = { "Drums", DRUM_CHANNEL, -1, 62, 64, {}, false, {} };

    const char *sections[4] = { BB_A_CHORDS, BB_B_CHORDS, BB_A_CHORDS, BB_B_CHORDS };
    const char *tunes[4] = { BB_TUNE_A, BB_TUNE_B, BB_TUNE_A, BB_TUNE_B };
    const int velocity[4] = { 86, 90, 94, 96 };
    for (int s = 0; s < 4; s++) {
        int bar = 8 * s;
        tune(lead, bar, tunes[s], 8, velocity[s]);
        add_chords(vibes, bar * BAR, sections[s], "x-..x-..x-..x-x.", 53, 60);
        add_bass(bass, bar * BAR, sections[s], "r-o-r-o-r-o-5-o-", 34, 88);
        if (s == 2)
            add_arpeggio(marimba, bar * BAR, sections[s], "xxxxxxxxxxxxxxxx", 46, 56);
        add_drums(drums, bar * BAR, 1, DRUM_CRASH, "X...............", 74);
        add_drums(drums, bar * BAR, 8, DRUM_KICK, "X...x...x...x...", 86);
        add_drums(drums, bar * BAR, 8, DRUM_CLOSED_HAT, "..x...x...x...x.", 56);
        if (s % 2 == 1) {
            add_drums(drums, bar * BAR, 8, DRUM_CLAP, "....x.......x...", 74);
            add_drums(drums, bar * BAR, 8, DRUM_TAMBOURINE, "x.x.x.x.x.x.x.x.", 46);
        } else {
            add_drums(drums, bar * BAR, 7, DRUM_SNARE, "....x.......x...", 72);
        }
    }
    add_drums(drums, 31 * BAR, 1, DRUM_SNARE, "....x...x.x.xxXX", 70);
    avoid_rubs(marimba, lead);
    music_track danger = danger_layer(sections, 4);
    std::vector<music_track> tracks = { lead, vibes, marimba, bass, drums, danger };
    return write_midi_file(tracks, 168, 32 * BAR);
}
