// Placeholder samples: a plain beep and a short click.
#include "data/sound_data.h"

#include <cmath>

static sample_data tone(double hz, double seconds, double decay)
{
    sample_data s;
    s.freq = 22050;
    int n = (int)(s.freq * seconds);
    for (int i = 0; i < n; i++) {
        double t = (double)i / s.freq;
        double env = std::exp(-t * decay) * (1.0 - (double)i / n);
        s.frames.push_back((int16_t)(12000.0 * env * std::sin(2 * M_PI * hz * t)));
    }
    return s;
}

sample_data make_match_sample() { return tone(880.0, 0.05, 20.0); }
sample_data make_move_sample() { return tone(1500.0, 0.03, 60.0); }
