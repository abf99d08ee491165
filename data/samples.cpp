// The two sound effects, synthesised: a small bell for the match fanfare
// and a wooden click for the moves. Both start and end at zero with smooth
// envelopes, so they never pop.
#include "data/sound_data.h"

#include <cmath>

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

// The move click: 40 ms of a small wood block, a 1.9 kHz knock with an
// inharmonic overtone and a breath of noise for the tap; the knock rings
// for about 20 ms, long enough to be heard over the music. Played at 1250,
// 1000 and 500 it is a higher tick, the plain tock and a deeper knock.
sample_data make_move_sample()
{
    const double knock = 1900.0;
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
