// The two sound effects, synthesised: a small bell for the match fanfare
// and a wooden click for the moves. Both start and end at zero with smooth
// envelopes, so they never pop.
#include "data/sound_data.h"

#include <cmath>
#include <initializer_list>

static const int SAMPLE_RATE = 44100;
static const double TWO_PI = 6.283185307179586;

// Raised-cosine ramp from 0 to 1 over the first attack frames, and back to
// 0 over the last release frames of a sound of count frames.
static double edge_envelope(int i, int count, int attack, int release)
{
    double e = 1.0;
    if (i < attack)
        e *= 0.5 - 0.5 * std::cos(M_PI * i / attack);
    if (i >= count - release)
        e *= 0.5 - 0.5 * std::cos(M_PI * (count - 1 - i) / release);
    return e;
}

// Scales a signal so its largest magnitude is peak and stores it as frames.
static sample_data to_sample(const std::vector<double> &signal, double peak)
{
    double largest = 0.0;
    for (double v : signal)
        largest = std::fmax(largest, std::fabs(v));
    sample_data s;
    s.freq = SAMPLE_RATE;
    for (double v : signal)
        s.frames.push_back((int16_t)std::lround(v / largest * peak));
    return s;
}

// The match beep: 65 ms of a bright bell on G6 (1568 Hz), partials at the
// bell ratios 1, 2.76 and 5.40 dying away faster than the fundamental, and
// a soft octave below for body. The fundamental rings on through most of
// the sound, so the beep carries over the music at its peak level, and it
// is over before the next beep of a fanfare, 83 ms later.
sample_data make_match_sample()
{
    const double base = 1568.0;
    const int count = SAMPLE_RATE * 65 / 1000;
    std::vector<double> signal(count);
    for (int i = 0; i < count; i++) {
        double t = (double)i / SAMPLE_RATE;
        double v = 1.00 * std::exp(-t / 0.060) * std::sin(TWO_PI * base * t)
                 + 0.25 * std::exp(-t / 0.015) * std::sin(TWO_PI * base * 2.76 * t)
                 + 0.12 * std::exp(-t / 0.006) * std::sin(TWO_PI * base * 5.40 * t)
                 + 0.18 * std::exp(-t / 0.040) * std::sin(TWO_PI * base * 0.5 * t);
        signal[i] = v * edge_envelope(i, count, SAMPLE_RATE * 2 / 1000, SAMPLE_RATE * 15 / 1000);
    }
    return to_sample(signal, 30000.0);
}

// The move click: 40 ms of a small wood block, a knock on F7 (2794 Hz) with
// an inharmonic overtone and a breath of noise for the tap; the knock rings
// for about 20 ms, long enough to be heard over the music. Played at 1250,
// 1000 and 500 it is a higher tick on A7, the plain tock on F7 and a deeper
// knock on F6: notes of C major and of F major, the keys of the game and
// the menu. The row's knock, an octave down, sounds at 1.4 kHz, above the
// tune and the chords, where the music leaves it room.
sample_data make_move_sample()
{
    const double knock = MOVE_KNOCK_HZ;
    const int count = SAMPLE_RATE * 40 / 1000;
    std::vector<double> signal(count);
    uint32_t noise_state = 12345;
    double smoothed = 0.0;
    for (int i = 0; i < count; i++) {
        double t = (double)i / SAMPLE_RATE;
        noise_state = noise_state * 1664525u + 1013904223u;
        double noise = ((double)(noise_state >> 8) / 8388608.0) - 1.0;
        smoothed += 0.35 * (noise - smoothed);          // takes the hiss off
        double v = 1.00 * std::exp(-t / 0.0200) * std::sin(TWO_PI * knock * t)
                 + 0.30 * std::exp(-t / 0.0035) * std::sin(TWO_PI * knock * 2.53 * t)
                 + 0.30 * std::exp(-t / 0.0015) * smoothed
                 + 0.22 * std::exp(-t / 0.0120) * std::sin(TWO_PI * knock * 0.5 * t);
        signal[i] = v * edge_envelope(i, count, SAMPLE_RATE / 2000 + 1, SAMPLE_RATE * 10 / 1000);
    }
    return to_sample(signal, 30000.0);
}

// The event sounds: small bells and knocks on the notes of C major (and of
// F major, the menu's key), struck in short figures. Each struck note is a
// fundamental with a soft octave and a faster-dying bell partial.
struct struck_note {
    double at;          // seconds from the start of the sound
    double hz;
    double level;
    double decay;       // seconds to fall by 1/e
};

static sample_data struck_figure(std::initializer_list<struck_note> notes, double seconds, double peak)
{
    const int count = (int)(SAMPLE_RATE * seconds);
    std::vector<double> signal(count, 0.0);
    for (const struck_note &n : notes) {
        int first = (int)(n.at * SAMPLE_RATE);
        int attack = SAMPLE_RATE * 3 / 1000;
        for (int i = first; i < count; i++) {
            double t = (double)(i - first) / SAMPLE_RATE;
            double rise = i - first < attack ? 0.5 - 0.5 * std::cos(M_PI * (i - first) / attack) : 1.0;
            signal[i] += n.level * rise *
                         (std::exp(-t / n.decay) * std::sin(TWO_PI * n.hz * t)
                          + 0.30 * std::exp(-t / (0.5 * n.decay)) * std::sin(TWO_PI * n.hz * 2.0 * t)
                          + 0.12 * std::exp(-t / (0.15 * n.decay)) * std::sin(TWO_PI * n.hz * 2.76 * t));
        }
    }
    for (int i = 0; i < count; i++)
        signal[i] *= edge_envelope(i, count, 1, SAMPLE_RATE * 40 / 1000);
    return to_sample(signal, peak);
}

// Pitches of the figures (Hz).
static const double C5 = 523.25, E5 = 659.26, G5 = 783.99, A5 = 880.0, C6 = 1046.5, E6 = 1318.5,
                    F6 = 1396.9, G6 = 1568.0, A6 = 1760.0, C7 = 2093.0;

// "VAI!": C major climbing to the top, quick and bright.
sample_data make_start_sample()
{
    return struck_figure({ { 0.00, C6, 1.0, 0.20 }, { 0.07, E6, 0.9, 0.20 }, { 0.14, G6, 0.9, 0.22 },
                           { 0.21, C7, 1.0, 0.35 } },
                         0.80, 26000.0);
}

// A level up: a fifth and the octave, struck twice, like a small gong.
sample_data make_level_sample()
{
    return struck_figure({ { 0.00, G5, 0.8, 0.25 }, { 0.00, C6, 0.8, 0.25 }, { 0.12, C6, 1.0, 0.40 },
                           { 0.12, G6, 0.7, 0.40 }, { 0.12, C7, 0.5, 0.30 } },
                         0.90, 26000.0);
}

// The end of a game: C major falling slowly, the last note left to ring.
sample_data make_end_sample()
{
    return struck_figure({ { 0.00, G5, 1.0, 0.30 }, { 0.18, E5, 1.0, 0.30 }, { 0.36, C5, 1.0, 0.60 },
                           { 0.36, G5, 0.4, 0.60 } },
                         1.60, 26000.0);
}

// A refused move: a short dull knock low on E, falling a little, clearly
// not a click.
sample_data make_refused_sample()
{
    const int count = SAMPLE_RATE * 110 / 1000;
    std::vector<double> signal(count);
    double phase = 0.0;
    for (int i = 0; i < count; i++) {
        double t = (double)i / SAMPLE_RATE;
        double hz = 330.0 * (1.0 - 0.12 * t / 0.11);
        phase += TWO_PI * hz / SAMPLE_RATE;
        double v = std::exp(-t / 0.030) * (std::sin(phase) + 0.35 * std::sin(2.0 * phase))
                 + 0.5 * std::exp(-t / 0.015) * std::sin(0.5 * phase);
        signal[i] = v * edge_envelope(i, count, SAMPLE_RATE * 2 / 1000, SAMPLE_RATE * 30 / 1000);
    }
    return to_sample(signal, 24000.0);
}

// The menu's selection moving: a soft tick on A6.
sample_data make_menu_move_sample()
{
    return struck_figure({ { 0.00, A6, 1.0, 0.025 } }, 0.10, 16000.0);
}

// An item chosen: F and C, a fifth up.
sample_data make_menu_confirm_sample()
{
    return struck_figure({ { 0.00, F6, 1.0, 0.12 }, { 0.06, C7, 1.0, 0.20 } }, 0.45, 22000.0);
}

// Over the beeps of a run of 6 or 7: a whole C major chord struck at once
// and shimmering, with A for colour.
sample_data make_big_match_sample()
{
    return struck_figure({ { 0.00, C5, 0.6, 0.50 }, { 0.00, E5, 0.6, 0.50 }, { 0.00, G5, 0.6, 0.50 },
                           { 0.00, C6, 0.8, 0.60 }, { 0.05, E6, 0.5, 0.50 }, { 0.10, G6, 0.5, 0.50 },
                           { 0.15, A6, 0.3, 0.40 }, { 0.20, C7, 0.5, 0.50 } },
                         1.30, 26000.0);
}
