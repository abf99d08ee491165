// The menu theme: F major, 120 beats a minute, 24 bars (48 s), played once
// when the menu first appears, ending on an F major chord that the strings
// hold for a bar and let die away over the next, before the piece ends.
//
//   bars  0-1   intro    marimba and piano
//         2-9   A        vibraphone tune, light drums
//        10-17  B        the middle part, the tune climbs
//        18-20  ending   the opening phrase
//        21-23  the final chord: the strings hold it (21) and die away (22)
#include "data/music_score.h"
#include "data/sound_data.h"

#include <cmath>
#include <cstdlib>

static const char *INTRO_CHORDS = "F Bb.C";
static const char *A_CHORDS = "F C Dm Bb F C Bb.C F";
static const char *B_CHORDS = "Bb C7 Am Dm Gm C Am.Dm Gm.C";
static const char *END_CHORDS = "F C Bb.C";   // then the final F

static const char *TUNE_A =
    "A5:3 G5:1 F5:2 C5:2 F5:4 A5:4 | G5:3 F5:1 E5:2 C5:2 E5:4 G5:4 |"
    "F5:2 A5:2 D6:4 C6:2 A5:2 F5:4 | D5:2 F5:2 Bb5:4 A5:2 G5:2 F5:2 D5:2 |"
    "A5:3 G5:1 F5:2 C5:2 F5:4 C6:4 | Bb5:2 A5:2 G5:2 E5:2 G5:4 C6:4 |"
    "D6:2 C6:2 Bb5:2 A5:2 G5:2 A5:2 Bb5:2 G5:2 | F5:8_ r:4 A5:2 C6:2";

static const char *TUNE_B =
    "D6:4 C6:2 Bb5:2 F5:8_ | E5:2 G5:2 C6:4 Bb5:2 G5:2 E5:4 |"
    "C6:4 A5:2 E5:2 A5:4 C6:4 | D6:6_ E6:2 F6:4 D6:4 |"
    "Bb5:4 D6:2 Bb5:2 G5:4 Bb5:4 | C6:4 E6:2 C6:2 G5:8_ |"
    "E6:2 C6:2 A5:4 F5:2 A5:2 D6:4 | Bb5:2 D6:2 G6:4 E6:4 C6:4";

static const char *TUNE_END =
    "A5:3 G5:1 F5:2 C5:2 F5:4 A5:4 | G5:3 F5:1 E5:2 C5:2 E5:4 G5:4 |"
    "F5:2 G5:2 A5:2 Bb5:2 C6:4 E6:4 | F6:32_";

// Adds the tune of one section and checks it fills exactly its bars.
static void tune(music_track &vibes, int bar, const char *text, int bars)
{
    if (add_melody(vibes, bar * BAR, text, 96) != (bar + bars) * BAR)
        abort();
}

// Light drums for bars bars at bar: kick, a soft snare on 2 and 4, hats.
static void light_groove(music_track &drums, int bar, int bars, const char *hats)
{
    int start = bar * BAR;
    add_drums(drums, start, 1, DRUM_CRASH, "X...............", 66);
    add_drums(drums, start, bars, DRUM_KICK, "x.....x.x.......", 80);
    add_drums(drums, start, bars, DRUM_SNARE, "....x.......x..o", 62);
    add_drums(drums, start, bars, DRUM_CLOSED_HAT, hats, 52);
}

std::vector<uint8_t> make_menu_music()
{
    music_track vibes = { "Vibraphone", 0, GM_VIBRAPHONE, 66, 64, {}, false, {} };
    music_track piano = { "Piano", 1, GM_PIANO, 50, 40, {}, false, {} };
    music_track marimba = { "Marimba", 2, GM_MARIMBA, 55, 88, {}, false, {} };
    music_track bass = { "Bass", 3, GM_FINGER_BASS, 66, 64, {}, false, {} };
    music_track drums = { "Drums", DRUM_CHANNEL, -1, 58, 64, {}, false, {} };
    music_track strings = { "Strings", 4, GM_STRINGS, 60, 64, {}, false, {} };

    const char *comp = "x-..x-..x-..x-x.";
    const char *walk = "r--5--o-r--3--5-";

    // Intro, bars 0-1.
    add_arpeggio(marimba, 0, INTRO_CHORDS, "x.xxx.xxx.xxx.xx", 65, 70);
    add_chords(piano, 0, INTRO_CHORDS, "x-------x-------", 57, 56);
    add_bass(bass, 0, INTRO_CHORDS, "r-------r-------", 36, 80);
    add_drums(drums, 1 * BAR, 1, DRUM_SNARE, "........x.x.xxxx", 56);

    // A, bars 2-9.
    tune(vibes, 2, TUNE_A, 8);
    add_chords(piano, 2 * BAR, A_CHORDS, comp, 57, 58);
    add_arpeggio(marimba, 2 * BAR, A_CHORDS, "x.x.x.x.x.x.x.x.", 65, 50);
    add_bass(bass, 2 * BAR, A_CHORDS, walk, 36, 86);
    light_groove(drums, 2, 8, "x.x.x.x.x.x.x.x.");

    // B, bars 10-17: busier hats and marimba.
    tune(vibes, 10, TUNE_B, 8);
    add_chords(piano, 10 * BAR, B_CHORDS, comp, 57, 60);
    add_arpeggio(marimba, 10 * BAR, B_CHORDS, "x.xxx.xxx.xxx.xx", 65, 52);
    add_bass(bass, 10 * BAR, B_CHORDS, walk, 36, 86);
    light_groove(drums, 10, 8, "x.oxx.oxx.oxx.ox");
    add_drums(drums, 17 * BAR, 1, DRUM_OPEN_HAT, "..............x.", 54);

    // Ending, bars 18-21: the opening phrase, then one held chord.
    tune(vibes, 18, TUNE_END, 5);
    add_chords(piano, 18 * BAR, END_CHORDS, comp, 57, 58);
    add_arpeggio(marimba, 18 * BAR, END_CHORDS, "x.x.x.x.x.x.x.x.", 65, 50);
    add_bass(bass, 18 * BAR, END_CHORDS, walk, 36, 86);
    light_groove(drums, 18, 3, "x.x.x.x.x.x.x.x.");
    // The last chord: piano, marimba and vibraphone struck together, a low
    // piano octave under them, and a soft string chord that holds it for
    // two bars after the struck notes have died away (the sampled piano and
    // mallets fade within a second); the bass plucks the root for a beat
    // only, as its patch would hold on at full level. The piece ends a bar
    // after the strings are released, so their release dies away inside it
    // and nothing is cut off.
    add_chords(piano, 21 * BAR, "F", "x-------------------------------", 57, 66);
    add_melody(piano, 21 * BAR, "F2:32", 56);
    add_melody(piano, 21 * BAR, "F3:32", 52);
    add_chords(marimba, 21 * BAR, "F", "x---------------", 65, 64);
    add_bass(bass, 21 * BAR, "F", "r---............", 36, 92);
    add_drums(drums, 21 * BAR, 1, DRUM_CRASH, "X...............", 70);
    add_drums(drums, 21 * BAR, 1, DRUM_KICK, "X...............", 84);
    add_chords(strings, 21 * BAR, "F", "x-------------------------------", 53, 64);
    add_melody(strings, 21 * BAR, "F4:32", 52);
    // The strings hold for a bar, then die away over the next to silence
    // before their release: 40 dB down in steps of a thirty-second.
    strings.volume_by_controller = true;
    for (int step = 1; step <= 32; step++) {
        double fall_db = 40.0 * step / 32;
        int volume = step == 32 ? 0 : (int)std::lround(strings.volume * std::pow(10.0, -fall_db / 20));
        strings.volume_changes.push_back({ 22 * BAR + step * BAR / 32 - BAR / 32, volume });
    }

    avoid_rubs(marimba, vibes);     // the arpeggio out of the tune's way

    std::vector<music_track> tracks = { vibes, piano, marimba, bass, drums, strings };
    return write_midi_file(tracks, 120, 24 * BAR);
}
