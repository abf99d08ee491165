// The small score notation the game's music is written in (the menu theme
// and the three game themes), and the Standard MIDI File writer that turns
// a score into the bytes of a MIDI object. Used only by data/music*.cpp.
//
// Time is in ticks, TICKS_PER_QUARTER to the quarter note, 4/4 throughout.
// Texts:
//   melody  "E5:2 G5:2 C6:4 r:4 ..."  pitch (C4 = 60) and length in
//           sixteenths; "r" is a rest; a trailing '!' accents the note,
//           a trailing '_' holds it for its full length (legato).
//   chords  "C Am F G7 Dm.G ..."      one symbol per bar, or two joined by
//           '.' for half a bar each. Qualities: m 7 m7 maj7 sus4 sus2 add9.
//   drums   "x...x...x.x.x..."        one character per sixteenth:
//           'x' a hit, 'X' an accented hit, 'o' a soft hit, '.' nothing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

const int TICKS_PER_QUARTER = 96;
const int SIXTEENTH = TICKS_PER_QUARTER / 4;
const int BAR = 16 * SIXTEENTH;

const int DRUM_CHANNEL = 9;   // channel 10 of General MIDI

// General MIDI programs and drum keys the themes use.
const int GM_PIANO = 0;
const int GM_VIBRAPHONE = 11;
const int GM_MARIMBA = 12;
const int GM_FINGER_BASS = 33;
const int GM_OCARINA = 79;
const int GM_STRINGS = 48;
const int GM_ELECTRIC_PIANO = 4;
const int GM_ACOUSTIC_BASS = 32;
const int GM_CLARINET = 71;
const int GM_FLUTE = 73;

const int DRUM_KICK = 36;
const int DRUM_SNARE = 38;
const int DRUM_CLAP = 39;
const int DRUM_CLOSED_HAT = 42;
const int DRUM_OPEN_HAT = 46;
const int DRUM_CRASH = 49;
const int DRUM_TAMBOURINE = 54;
const int DRUM_SIDE_STICK = 37;
const int DRUM_RIDE = 51;

// The channel of every game theme's danger layer (channel 5 of General
// MIDI), which the game turns up as the board fills.
const int DANGER_CHANNEL = 4;

struct midi_note {
    int start;      // ticks from the start of the piece
    int length;     // ticks
    int pitch;      // MIDI key, 60 = middle C
    int velocity;   // 1..127
};

struct music_track {
    const char *name;
    int channel;
    int program;    // -1 for the drum channel
    int volume;     // 0..127, as controller 7 would give it
    int pan;        // controller 10, 64 = centre
    std::vector<midi_note> notes;
    bool volume_by_controller = false;  // sent as controller 7 (the game changes it)
    std::vector<std::pair<int, int>> volume_changes;   // (tick, controller 7) later on
};

// Appends a melody text starting at tick start; returns the tick after it.
int add_melody(music_track &track, int start, const char *text, int velocity);

// Block chords in the window low..low+11 (close voicing, so neighbouring
// chords move smoothly), struck at the sixteenths marked in rhythm
// ("x" strikes, "-" holds the previous strike), one rhythm for every bar.
void add_chords(music_track &track, int start, const char *chords,
                const char *rhythm, int low, int velocity);

// Broken chords: for every sixteenth marked in rhythm, the next tone of
// the cycle up and down the chord within low..low+23.
void add_arpeggio(music_track &track, int start, const char *chords,
                  const char *rhythm, int low, int velocity);

// A bass line from the chord roots (window low..low+11). In rhythm,
// 'r' plays the root, 'o' the octave above, '5' the fifth, '3' the third,
// '-' holds, '.' rests; one rhythm for every bar.
void add_bass(music_track &track, int start, const char *chords,
              const char *rhythm, int low, int velocity);

// One drum voice for bars bars from start, repeating a pattern of any
// number of sixteenths.
void add_drums(music_track &track, int start, int bars, int key,
               const char *pattern, int velocity);

// The danger layer of a game theme over chords from start: low octaves
// pulsing on the off-beats, never on a bar's first tick.
void add_danger_pulse(music_track &danger, int start, const char *chords);

// A danger layer's track: silent (channel volume 0) until the game turns
// it up.
music_track danger_track();

// Moves every note of line that would sound a minor second or a major
// seventh against a note of tune (within an eighth of its start) to the
// nearest other key that line plays in the same half bar and that clashes
// with nothing there: an arpeggio steps out of the tune's way.
void avoid_rubs(music_track &line, const music_track &tune);

// Writes a format 1 Standard MIDI File: a tempo track, then one track per
// music_track. Every track ends exactly at length ticks, so a looping player
// starts again on the beat.
std::vector<uint8_t> write_midi_file(const std::vector<music_track> &tracks,
                                     int beats_per_minute, int length);
