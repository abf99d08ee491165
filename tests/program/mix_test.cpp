// The mix as a player hears it, recorded from the real game through ALSA
// into a raw file (paced to real time): the menu theme from the menu to its
// last chord, then a game with the moves and the match that make every
// effect, one whole loop of the game theme and its seam, and Esc. Measured:
// the effects against the music under them in the band where they sound,
// the loudness of both themes (EBU R128: K-weighting, 400 ms blocks, gates),
// the game theme's loudness range and section dynamics, peaks, DC offset,
// the loop seam (its beat and its downbeat), how long the menu theme's last
// chord rings, the sounds of the start and the end of a game. Also: leaving
// fades the music out, and F12 brings the third theme in on a bar line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/midi_events.h"
#include "data/sound_data.h"
#include "expected.h"
#include "harness.h"
#include "program_test.h"

static const int RATE = 44100;

// Stereo sound, -1..1 full scale.
struct stereo {
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
    double seconds() const { return (double)left.size() / RATE; }
};

static size_t frame_at(double seconds)
{
    return (size_t)std::max(0.0, seconds * RATE);
}

// Reads a raw recording: unsigned 16-bit stereo at 44100 Hz.
static stereo read_raw(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stereo s;
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        s.left.push_back(((b[i] | (b[i + 1] << 8)) - 32768) / 32768.0f);
        s.right.push_back(((b[i + 2] | (b[i + 3] << 8)) - 32768) / 32768.0f);
    }
    return s;
}

// Seconds recorded so far, from the size of the raw file.
static double recorded_seconds(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (double)st.st_size / 4 / RATE : 0;
}

static stereo slice(const stereo &s, double from, double to)
{
    size_t a = std::min(s.size(), frame_at(from)), b = std::min(s.size(), frame_at(to));
    stereo r;
    if (b > a) {
        r.left.assign(s.left.begin() + a, s.left.begin() + b);
        r.right.assign(s.right.begin() + a, s.right.begin() + b);
    }
    return r;
}

static std::vector<float> mono(const stereo &s)
{
    std::vector<float> m(s.size());
    for (size_t i = 0; i < s.size(); i++)
        m[i] = 0.5f * (s.left[i] + s.right[i]);
    return m;
}

static double db(double amplitude)
{
    return amplitude > 0 ? 20 * std::log10(amplitude) : -200;
}

static double power_db(double power)
{
    return power > 0 ? 10 * std::log10(power) : -200;
}

// A second-order filter section.
struct biquad {
    double b0, b1, b2, a1, a2;

    std::vector<float> run(const std::vector<float> &x) const
    {
        std::vector<float> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < x.size(); i++) {
            double v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = v;
            y[i] = (float)v;
        }
        return y;
    }
};

// The K-weighting of loudness measurement, for 44100 Hz: a high shelf of
// +4 dB above about 1.7 kHz, then a high-pass at 38 Hz.
static std::vector<float> k_weighted(const std::vector<float> &x)
{
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(M_PI * f0 / RATE), vh = std::pow(10, gain / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    biquad shelf = { (vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                     2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0 };
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(M_PI * f0 / RATE);
    a0 = 1 + k / q + k * k;
    biquad high_pass = { 1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0 };
    return high_pass.run(shelf.run(x));
}

// Loudness (LUFS) of windows width seconds long, every hop seconds.
static std::vector<double> window_loudness(const stereo &s, double width, double hop)
{
    std::vector<float> l = k_weighted(s.left), r = k_weighted(s.right);
    std::vector<double> out;
    size_t w = frame_at(width), h = frame_at(hop);
    for (size_t a = 0; a + w <= s.size(); a += h) {
        double z = 0;
        for (size_t i = a; i < a + w; i++)
            z += (double)l[i] * l[i] + (double)r[i] * r[i];
        out.push_back(z > 0 ? -0.691 + 10 * std::log10(z / w) : -200);
    }
    return out;
}

// The loudness of the mean power of windows.
static double mean_loudness(const std::vector<double> &windows)
{
    double sum = 0;
    for (double w : windows)
        sum += std::pow(10, (w + 0.691) / 10);
    return windows.empty() ? -200 : -0.691 + 10 * std::log10(sum / windows.size());
}

// Windows above -70 LUFS, then those above the loudness of those less
// relative LU.
static std::vector<double> gated(const std::vector<double> &windows, double relative)
{
    std::vector<double> kept, loud;
    for (double w : windows)
        if (w > -70)
            kept.push_back(w);
    double gate = mean_loudness(kept) - relative;
    for (double w : kept)
        if (w > gate)
            loud.push_back(w);
    return loud;
}

// Integrated loudness: 400 ms blocks overlapping by 75 %, gated 10 LU down.
static double integrated_loudness(const stereo &s)
{
    return mean_loudness(gated(window_loudness(s, 0.4, 0.1), 10));
}

// Loudness range: 10th to 95th percentile of the 3 s short-term loudness,
// gated 20 LU down.
static double loudness_range(const stereo &s)
{
    std::vector<double> loud = gated(window_loudness(s, 3.0, 0.1), 20);
    if (loud.size() < 2)
        return 0;
    std::sort(loud.begin(), loud.end());
    return loud[(size_t)(0.95 * (loud.size() - 1))] - loud[(size_t)(0.10 * (loud.size() - 1))];
}

static double peak_dbfs(const stereo &s)
{
    float p = 0;
    for (size_t i = 0; i < s.size(); i++)
        p = std::max(p, std::max(std::fabs(s.left[i]), std::fabs(s.right[i])));
    return db(p);
}

// The largest DC offset of either channel over 4 s windows (half
// overlapping), in dBFS: long enough that the lowest bass note averages out,
// short enough to catch an offset that comes and goes with one instrument.
static double dc_dbfs(const stereo &s)
{
    double worst = 0;
    size_t w = 4 * RATE;
    for (size_t a = 0; a < s.size(); a += w / 2) {
        size_t b = std::min(s.size(), a + w);
        double l = 0, r = 0;
        for (size_t i = a; i < b; i++) {
            l += s.left[i];
            r += s.right[i];
        }
        worst = std::max(worst, std::max(std::fabs(l), std::fabs(r)) / (double)(b - a));
        if (b == s.size())
            break;
    }
    return db(worst);
}

// The octave band around centre Hz (two band-pass sections) of a signal.
static std::vector<float> octave_band(const std::vector<float> &x, double centre)
{
    double w0 = 2 * M_PI * centre / RATE, alpha = std::sin(w0) / (2 * 1.41), a0 = 1 + alpha;
    biquad band = { alpha / a0, 0, -alpha / a0, -2 * std::cos(w0) / a0, (1 - alpha) / a0 };
    return band.run(band.run(x));
}

static double mean_power(const std::vector<float> &x, size_t a, size_t b)
{
    b = std::min(b, x.size());
    double sum = 0;
    for (size_t i = a; i < b; i++)
        sum += (double)x[i] * x[i];
    return b > a ? sum / (double)(b - a) : 0;
}

// A sample as the mixer plays it at frequency per mille of its pitch.
static std::vector<float> played_at(const sample_data &s, int frequency)
{
    std::vector<float> out;
    double step = (double)s.freq / RATE * frequency / 1000.0;
    for (double p = 0; p + 1 < s.frames.size(); p += step) {
        size_t i = (size_t)p;
        double f = p - i;
        out.push_back((float)(((1 - f) * s.frames[i] + f * s.frames[i + 1]) / 32768.0));
    }
    return out;
}

// The first frames of the count places, at least min_gap frames apart,
// where the sound best matches x between frames from and to, by
// cross-correlation; in time order.
static std::vector<size_t> best_matches(const std::vector<float> &x, const std::vector<float> &sound, size_t from,
                                        size_t to, int count, size_t min_gap)
{
    std::vector<double> score;
    for (size_t at = from; at < to && at + sound.size() <= x.size(); at++) {
        double sum = 0;
        for (size_t i = 0; i < sound.size(); i++)
            sum += (double)x[at + i] * sound[i];
        score.push_back(sum);
    }
    std::vector<size_t> found;
    for (int n = 0; n < count && !score.empty(); n++) {
        size_t best = std::max_element(score.begin(), score.end()) - score.begin();
        found.push_back(from + best);
        for (size_t i = best > min_gap ? best - min_gap : 0; i < std::min(score.size(), best + min_gap); i++)
            score[i] = -1e30;
    }
    std::sort(found.begin(), found.end());
    return found;
}

// One effect found in the recording.
struct effect_heard {
    const char *kind;
    size_t start, length;       // frames
    double band_hz;             // where it sounds
    double power = 0;           // its own, in its band, over its length
    double ratio_db = 0;        // over the music just around it
    double loop_ratio_db = 0;   // over the loud music of the whole loop
};

// The effect's own power in its band against the music's, both over the
// effect's length: the music's is the louder of the 250 ms stretches that
// end just before from and start just after to (the span of the effect and
// its neighbours), and the effect's is what it adds to that.
static void measure_effect(effect_heard &e, const std::vector<float> &band, size_t from, size_t to)
{
    size_t stretch = frame_at(0.25), gap = frame_at(0.02);
    double music = std::max(mean_power(band, from - gap - stretch, from - gap),
                            mean_power(band, to + gap, to + gap + stretch));
    e.power = std::max(mean_power(band, e.start, e.start + e.length) - music, 1e-20);
    e.ratio_db = power_db(e.power) - power_db(music);
}

// The effect's power against the music of a whole loop in the same band,
// over windows of the effect's length: against the level that the loudest
// 5 % of those windows reach, wherever in the loop the effect falls.
static void measure_effect_over_loop(effect_heard &e, const std::vector<float> &band, size_t loop_start,
                                     size_t loop_end)
{
    std::vector<double> windows;
    for (size_t a = loop_start; a + e.length <= loop_end; a += e.length / 2)
        windows.push_back(mean_power(band, a, a + e.length));
    std::sort(windows.begin(), windows.end());
    e.loop_ratio_db = power_db(e.power) - power_db(windows[(size_t)(0.95 * (windows.size() - 1))]);
}

// The first time from which, for at least hold seconds, 100 ms windows
// stay above level dBFS, or -1.
static double music_onset(const std::vector<float> &m, double from, double level, double hold)
{
    double start = -1;
    size_t w = frame_at(0.1);
    for (size_t a = frame_at(from); a + w <= m.size(); a += w) {
        double t = (double)a / RATE;
        if (power_db(mean_power(m, a, a + w)) < level)
            start = -1;
        else if (start < 0)
            start = t;
        if (start >= 0 && t + 0.1 - start >= hold)
            return start;
    }
    return -1;
}

// The end of the last sound before to: after it 10 ms windows stay below
// -90 dBFS.
static double sound_end(const std::vector<float> &m, double to)
{
    size_t w = frame_at(0.01);
    for (size_t a = std::min(m.size(), frame_at(to)); a >= w; a -= w)
        if (power_db(mean_power(m, a - w, a)) > -90)
            return (double)a / RATE;
    return 0;
}

// The offset (seconds) in from..to at which the 1 ms envelope of m best
// repeats the envelope of the reference stretch of length seconds.
static double best_repeat(const std::vector<float> &m, double reference, double length, double from, double to)
{
    auto envelope = [&](double at, double seconds) {
        std::vector<double> e;
        size_t w = frame_at(0.001);
        for (size_t a = frame_at(at); e.size() < (size_t)(seconds * 1000); a += w)
            e.push_back(std::sqrt(mean_power(m, a, a + w)));
        return e;
    };
    std::vector<double> ref = envelope(reference, length);
    double best = from, best_score = -1;
    for (double t = from; t <= to; t += 0.001) {
        std::vector<double> e = envelope(t, length);
        double score = 0, norm_a = 0, norm_b = 0;
        for (size_t i = 0; i < ref.size(); i++) {
            score += ref[i] * e[i];
            norm_a += ref[i] * ref[i];
            norm_b += e[i] * e[i];
        }
        score /= std::sqrt(norm_a * norm_b) + 1e-30;
        if (score > best_score) {
            best_score = score;
            best = t;
        }
    }
    return best;
}

// The largest step between neighbouring frames of m in a..b.
static double largest_step(const std::vector<float> &m, size_t a, size_t b)
{
    double step = 0;
    for (size_t i = std::max<size_t>(a, 1); i < std::min(b, m.size()); i++)
        step = std::max(step, (double)std::fabs(m[i] - m[i - 1]));
    return step;
}

// Seconds from the first tick to the end of a Standard MIDI File with one
// tempo, read from its header, tempo event and longest track.
static double midi_seconds(const std::vector<uint8_t> &b)
{
    int division = (b[12] << 8) | b[13];
    double tempo = 500000;
    int longest = 0;
    size_t pos = 14;
    while (pos + 8 <= b.size()) {
        size_t end = pos + 8 + ((size_t)b[pos + 4] << 24 | b[pos + 5] << 16 | b[pos + 6] << 8 | b[pos + 7]);
        midi_track_walk walk = { b.data(), (long)pos + 8, (long)end, 0 };
        int tick = 0;
        midi_event e;
        while (next_midi_event(walk, e) == MIDI_EVENT) {
            tick += (int)e.delta;
            if (e.meta_type == 0x51)
                tempo = e.data[0] << 16 | e.data[1] << 8 | e.data[2];
        }
        longest = std::max(longest, tick);
        pos = end;
    }
    return longest * tempo / division / 1e6;
}

// The length of a looped piece on the library's own clock: it counts a
// tick as a whole number of its timer units (1193181 a second), rounded
// down from the tempo, so a loop lasts a little less than the score says.
static double library_loop_seconds(const std::vector<uint8_t> &b)
{
    const double units_per_second = 1193181;
    double nominal = midi_seconds(b);
    int division = (b[12] << 8) | b[13];
    double tempo = 0;
    for (size_t i = 0; i + 5 < b.size(); i++)
        if (b[i] == 0xFF && b[i + 1] == 0x51 && b[i + 2] == 0x03) {
            tempo = b[i + 3] << 16 | b[i + 4] << 8 | b[i + 5];
            break;
        }
    long per_tick = (long)(tempo / 1000) * (long)(units_per_second / 1000) / division;
    double ticks = nominal * 1e6 / tempo * division;
    return ticks * per_tick / units_per_second;
}

// The offset (frames) in from..to at which the waveform of m best repeats
// the stretch reference..reference + length, by normalised correlation.
static long best_waveform_repeat(const std::vector<float> &m, size_t reference, size_t length, size_t from,
                                 size_t to)
{
    long best = (long)from;
    double best_score = -2;
    double norm_r = 0;
    for (size_t i = 0; i < length; i++)
        norm_r += (double)m[reference + i] * m[reference + i];
    for (size_t at = from; at <= to && at + length <= m.size(); at++) {
        double score = 0, norm = 0;
        for (size_t i = 0; i < length; i += 2) {
            score += (double)m[reference + i] * m[at + i];
            norm += (double)m[at + i] * m[at + i];
        }
        score /= std::sqrt(norm_r / 2 * norm) + 1e-30;
        if (score > best_score) {
            best_score = score;
            best = (long)at;
        }
    }
    return best;
}

// The 1 ms envelope above hz of m (two high-pass sections), one value a
// frame (the window's mean, held), for matching beats.
static std::vector<float> high_envelope(const std::vector<float> &m, double hz)
{
    double w0 = 2 * M_PI * hz / RATE, alpha = std::sin(w0) / (2 * 0.7071), a0 = 1 + alpha, c = std::cos(w0);
    biquad hp = { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    std::vector<float> y = hp.run(hp.run(m));
    size_t w = frame_at(0.001);
    std::vector<float> e(y.size());
    for (size_t a = 0; a + w <= y.size(); a += w) {
        float v = (float)std::sqrt(mean_power(y, a, a + w));
        for (size_t i = a; i < a + w; i++)
            e[i] = v;
    }
    return e;
}

// The frame in from..to at which the envelope e best repeats the stretch
// reference..reference + length (normalised correlation, 1 ms steps).
static long best_envelope_repeat(const std::vector<float> &e, size_t reference, size_t length, size_t from,
                                 size_t to)
{
    size_t w = frame_at(0.001);
    long best = (long)from;
    double best_score = -2;
    for (size_t at = from; at <= to && at + length <= e.size(); at += w / 4) {
        double score = 0, na = 0, nb = 0;
        for (size_t i = 0; i < length; i += w) {
            score += (double)e[reference + i] * e[at + i];
            na += (double)e[reference + i] * e[reference + i];
            nb += (double)e[at + i] * e[at + i];
        }
        score /= std::sqrt(na * nb) + 1e-30;
        if (score > best_score) {
            best_score = score;
            best = (long)at;
        }
    }
    return best;
}

// The first frame in from..to whose 1 ms window rises above level dBFS.
static size_t first_sound(const std::vector<float> &m, size_t from, size_t to, double level)
{
    size_t w = frame_at(0.001);
    for (size_t a = from; a + w <= std::min(to, m.size()); a += w)
        if (power_db(mean_power(m, a, a + w)) > level)
            return a;
    return to;
}

// The brightness of a moment: power above 2 kHz (two high-pass sections)
// over the 100 ms from frame at, in dB.
static double bright_db(const std::vector<float> &m, size_t at)
{
    double w0 = 2 * M_PI * 2000.0 / RATE, alpha = std::sin(w0) / (2 * 0.7071), a0 = 1 + alpha;
    double c = std::cos(w0);
    biquad hp = { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    size_t from = at > frame_at(0.05) ? at - frame_at(0.05) : 0;
    std::vector<float> x(m.begin() + from, m.begin() + std::min(m.size(), at + frame_at(0.1)));
    std::vector<float> y = hp.run(hp.run(x));
    return power_db(mean_power(y, at - from, y.size()));
}

// The whole session: menu theme to its end, a game with its effects, one
// loop of the game theme and its seam.
// A run with its own X server; the program is killed at the end, and the
// recording is kept when something failed.
class Mix : public program_test {
protected:
    std::string dir, raw;

    void SetUp() override
    {
        program_test::SetUp();
        dir = make_temp_dir("mix");
        raw = dir + "/out.raw";
    }

    void TearDown() override
    {
        bool failed = HasFailure();
        program_test::TearDown();
        if (failed) {
            printf("recording kept in %s\n", raw.c_str());
        } else {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

TEST_F(Mix, EffectsOverTheMusicAndBothThemesAsPlayed)
{
    const double game_loop = midi_seconds(make_game_music());
    const double menu_length = midi_seconds(make_menu_music());
    ASSERT_TRUE(start_recorded_to_menu(run, x, raw, "alsa_fragsize = 441\n"));

    // The menu theme plays once: wait until it has been over for a second.
    double menu_from = recorded_seconds(raw);
    ASSERT_TRUE(wait_until(
        [&] {
            double now = recorded_seconds(raw);
            if (now < menu_from + menu_length + 1)
                return false;
            std::vector<float> m = mono(read_raw(raw));
            return music_onset(m, menu_from, -40, 3) >= 0 && sound_end(m, now) < now - 1;
        },
        menu_length + 30, 1000))
        << "the menu theme did not end";

    // A game: Down, Space, Up, Right, Down from the first board make five
    // clicks and a four-beep match; each key waits for its move to be over
    // in the recording.
    double enter_at = recorded_seconds(raw);
    press_key(x, "Return");
    ASSERT_TRUE(wait_for_frame_loop(x));
    const char *keys[5] = { "Down", "space", "Up", "Right", "Down" };
    const int pitches[5] = { 1000, 500, 1000, 1250, 1000 };
    double key_at[5];
    for (int i = 0; i < 5; i++) {
        key_at[i] = recorded_seconds(raw);
        hold_key(x, keys[i], 100);
        ASSERT_TRUE(wait_until([&] { return recorded_seconds(raw) > key_at[i] + 0.45; }, 10));
    }
    // Then a whole loop of the game theme and its seam; then Esc ends the
    // game with its own sound over the music, which plays on.
    ASSERT_TRUE(wait_until([&] { return recorded_seconds(raw) > key_at[4] + game_loop + 12; }, game_loop + 40,
                           500))
        << "the recording stopped";
    double esc_at = recorded_seconds(raw);
    press_key(x, "Escape");
    ASSERT_TRUE(wait_until([&] { return recorded_seconds(raw) > esc_at + 4; }, 20, 200)) << "the recording stopped";
    kill_program(run);

    stereo rec = read_raw(raw);
    std::vector<float> m = mono(rec);

    // The menu theme, from where it starts to where it has rung out.
    double menu_onset = music_onset(m, menu_from, -40, 3);
    double menu_end = sound_end(m, enter_at);
    ASSERT_GT(menu_onset, 0);
    stereo menu = slice(rec, menu_onset, menu_end);
    // (its last chord dies away a little before the piece ends, and on a
    // busy machine the recording runs a little short of the music's clock)
    EXPECT_GT(menu.seconds(), 0.8 * menu_length) << "the menu theme is not heard whole";
    EXPECT_LT(menu.seconds(), menu_length + 0.5);

    // The game theme: one loop, starting after the effects.
    double game_onset = music_onset(m, enter_at, -40, 3);
    ASSERT_GT(game_onset, 0);
    double loop_from = key_at[4] + 1.5;
    stereo game = slice(rec, loop_from, loop_from + game_loop);
    ASSERT_NEAR(game.seconds(), game_loop, 0.01);

    // Loudness of both themes, the game theme's range and its sections.
    double menu_lufs = integrated_loudness(menu), game_lufs = integrated_loudness(game);
    double game_lra = loudness_range(game);
    EXPECT_LT(std::fabs(menu_lufs - game_lufs), 2.0) << "a jump in loudness from the menu to the game";
    EXPECT_GT(game_lufs, -26) << "the game theme is too quiet";
    EXPECT_LT(game_lufs, -14) << "the game theme is too loud";

    // Peaks and DC offset, over both themes.
    double peak = peak_dbfs(rec), menu_dc = dc_dbfs(menu), game_dc = dc_dbfs(game);
    EXPECT_LT(peak, -1.0) << "clipping";
    EXPECT_LT(menu_dc, -60);
    EXPECT_LT(game_dc, -60);

    // The menu theme ends on a chord that rings and dies away: two seconds
    // before the end it is still clearly heard, and on its way down it
    // never falls by 12 dB or more from one 50 ms to the next while it is
    // still above -60 dBFS, as a voice cut off at full level would.
    double ring_db = power_db(mean_power(m, frame_at(menu_end - 2.1), frame_at(menu_end - 1.9)));
    double largest_fall = 0;
    for (double t = menu_end - 3; t + 0.1 <= menu_end; t += 0.05) {
        double here = power_db(mean_power(m, frame_at(t), frame_at(t + 0.05)));
        double next = power_db(mean_power(m, frame_at(t + 0.05), frame_at(t + 0.1)));
        if (here > -60)
            largest_fall = std::max(largest_fall, here - next);
    }
    EXPECT_GT(ring_db, -45) << "the last chord does not ring";
    EXPECT_LT(largest_fall, 12) << "a voice of the menu theme is cut off";

    // The loop seam: where the theme starts again, one piece later (found
    // in the recording, whose clock runs a little off the music's), the
    // loudness is the same on both sides and there is no click.
    double seam = best_repeat(m, game_onset + 2, 3, game_onset + game_loop + 0.8, game_onset + game_loop + 3.2) - 2;
    double bar = 4 * 60.0 / 150;
    double before_seam = mean_loudness(window_loudness(slice(rec, seam - 2 * bar, seam), 0.4, 0.1));
    double after_seam = mean_loudness(window_loudness(slice(rec, seam, seam + 2 * bar), 0.4, 0.1));
    EXPECT_LT(std::fabs(after_seam - before_seam), 2.0) << "the loop seam drops or jumps";
    // A click would stand out of the same moment at the very start of the
    // game, where the piece starts from silence.
    double seam_step = largest_step(m, frame_at(seam - 0.15), frame_at(seam + 0.1));
    double start_step = largest_step(m, frame_at(game_onset - 0.15), frame_at(game_onset + 0.1));
    EXPECT_LT(seam_step, 1.5 * start_step) << "a click at the loop seam";

    // Sections told apart: the last A is well above the C section.
    double section_c = integrated_loudness(slice(rec, seam - game_loop + 24 * bar, seam - game_loop + 32 * bar));
    double last_a = integrated_loudness(slice(rec, seam - game_loop + 52 * bar, seam - game_loop + 60 * bar));
    EXPECT_GT(last_a - section_c, 3.0) << "flat dynamics";

    // The effects: each click near its key, the four beeps after the last,
    // five frames apart; each found by its own waveform in its own band,
    // where it stands out of the music most.
    sample_data click = make_move_sample(), beep = make_match_sample();
    std::vector<effect_heard> effects;
    for (int i = 0; i < 5; i++) {
        double band_hz = MOVE_KNOCK_HZ * pitches[i] / 1000;
        std::vector<float> sound = played_at(click, pitches[i]);
        size_t at = best_matches(octave_band(m, band_hz), octave_band(sound, band_hz), frame_at(key_at[i] - 0.1),
                                 frame_at(key_at[i] + 0.4), 1, 0)[0];
        effects.push_back({ "click", at, sound.size(), band_hz });
    }
    std::vector<float> beep_sound = played_at(beep, 1000);
    size_t after_clicks = effects[4].start + effects[4].length;
    std::vector<size_t> beeps = best_matches(octave_band(m, 1568), octave_band(beep_sound, 1568), after_clicks,
                                             after_clicks + frame_at(1.5), 4, frame_at(0.06));
    ASSERT_EQ(beeps.size(), 4u);
    for (size_t i = 0; i < beeps.size(); i++) {
        EXPECT_NEAR((double)(beeps[i] - beeps[0]) / RATE, i * 5 / 60.0, 0.02) << "the beeps of the match";
        effects.push_back({ "beep", beeps[i], beep_sound.size(), 1568 });
    }
    size_t beeps_start = effects[5].start, beeps_end = effects[8].start + effects[8].length;
    for (size_t i = 0; i < effects.size(); i++) {
        effect_heard &e = effects[i];
        std::vector<float> band = octave_band(m, e.band_hz);
        if (i < 5)
            measure_effect(e, band, e.start, e.start + e.length);
        else
            measure_effect(e, band, beeps_start, beeps_end);
        measure_effect_over_loop(e, band, frame_at(loop_from), frame_at(loop_from + game_loop));
    }

    // The seam: the second pass keeps the beat of the first (see below),
    // and its first downbeat is no brighter than the same notes in bar 8
    // (which A' plays 10 % louder: 0.8 dB).
    const double library_loop = library_loop_seconds(make_game_music());
    size_t first_pass = first_sound(m, frame_at(game_onset - 0.6), frame_at(game_onset + 0.3), -60);
    // The beat across the seam, on the hats above 6 kHz (the same pattern
    // in bars 61-63 and 1-3; 0 adds a crash): bars 1-3 of the second pass
    // repeat bars 61-63 exactly four bars later, on the library's clock;
    // the offset of the best match is how late the second pass comes.
    // Found locally, so the recording's own clock (a little off the
    // music's) does not count.
    const double bar_seconds = library_loop / 64;
    size_t reference = first_pass + frame_at(0.3);
    long repeat = best_waveform_repeat(m, reference, frame_at(2.0), reference + frame_at(library_loop - 0.1),
                                       reference + frame_at(library_loop + 0.1));
    std::vector<float> hats = high_envelope(m, 6000.0);
    size_t seam_frame = first_pass + (size_t)(repeat - (long)reference);
    size_t bar_61 = seam_frame - frame_at(3 * bar_seconds);
    size_t bar_1 = seam_frame + frame_at(bar_seconds);
    long across = best_envelope_repeat(hats, bar_61, frame_at(3 * bar_seconds - 0.05), bar_1 - frame_at(0.06),
                                       bar_1 + frame_at(0.06));
    double seam_lag_ms = 1000.0 * ((double)(across - (long)bar_61) / RATE - 4 * bar_seconds);
    double clock = 1.0;
    size_t second_pass = seam_frame;
    size_t bar_8 = first_pass + (size_t)std::lround(8 * bar_seconds * clock * RATE);
    double downbeat_db = bright_db(m, second_pass) - bright_db(m, bar_8) + 0.83;
    double first_downbeat_db = bright_db(m, first_pass) - bright_db(m, bar_8) + 0.83;
    // The notes come out of 10 ms mix fragments, and a loaded machine
    // moves a pass by one of them (-8.9 and +10.9 ms seen with three busy
    // loops per core on 2 cores); the player's own fault was 20 ms a pass.
    EXPECT_LT(std::fabs(seam_lag_ms), 12.0) << "the second pass is late or early";
    // (-1.8 to +1.0 dB by where the mix fragments fall; the fault was a
    // downbeat 3 to 5 dB brighter)
    EXPECT_LT(downbeat_db, 2.0) << "the downbeat at the seam is brighter than mid-stream";
    // The very first downbeat comes from silence, so it stands out a little
    // of itself; a louder first strike (the library's full channel volume)
    // made it 7 dB brighter.
    EXPECT_LT(first_downbeat_db, 3.0) << "the first downbeat is brighter than mid-stream";

    // The menu's last chord (bar 21, 42 s in) rings out over two seconds
    // and more before it falls below -50 dBFS.
    double chord_at = (double)first_sound(m, frame_at(menu_onset - 0.6), frame_at(menu_onset + 0.3), -60) / RATE + 42.0;
    double rung_to = chord_at;
    for (double t = chord_at; t < menu_end; t += 0.01)
        if (power_db(mean_power(m, frame_at(t), frame_at(t + 0.01))) > -50)
            rung_to = t + 0.01;
    EXPECT_GE(rung_to - chord_at, 2.0) << "the last chord of the menu theme dies at once";

    // The end of the game: its sound over the music in the sound's band
    // (G5, where its figure ends), against the second of music before Esc;
    // the music plays on under it and after it.
    std::vector<float> end_band = octave_band(m, 784);
    double end_music = mean_power(end_band, frame_at(esc_at - 1.2), frame_at(esc_at - 0.2));
    double end_sound = 0;
    for (double t = esc_at; t < esc_at + 1.0; t += 0.05)
        end_sound = std::max(end_sound, mean_power(end_band, frame_at(t), frame_at(t + 0.3)));
    double end_db = power_db(end_sound) - power_db(end_music);
    double after_end = power_db(mean_power(m, frame_at(esc_at + 2.5), frame_at(esc_at + 3.5)));
    EXPECT_GT(end_db, 6.0) << "the end of the game is not heard over the music";
    EXPECT_GT(after_end, -40) << "the music stopped with the game";

    // The start of the game: the figure of "VAI" before the music, where
    // the screen flashes in silence.
    double start_peak = -200;
    for (double t = enter_at; t < game_onset - 0.1; t += 0.05)
        start_peak = std::max(start_peak, power_db(mean_power(m, frame_at(t), frame_at(t + 0.05))));
    EXPECT_GT(start_peak, -35) << "no sound at the start of the game";

    printf("seam: the bar after it %+.1f ms off the bar before (loop %.4f s on the library's clock), downbeat %+.1f dB "
           "brighter than bar 8 (first pass %+.1f dB); menu's last chord rings %.2f s; end of the game %.1f dB over "
           "the music, music after it %.1f dBFS; start of the game %.1f dBFS\n",
           seam_lag_ms, library_loop, downbeat_db, first_downbeat_db, rung_to - chord_at, end_db, after_end,
           start_peak);
    printf("menu theme %.1f s, %.1f LUFS, DC %.1f dBFS; game theme loop %.2f s, %.1f LUFS, range %.1f LU, "
           "DC %.1f dBFS; C %.1f LUFS, last A %.1f LUFS; peak %.1f dBFS\n",
           menu.seconds(), menu_lufs, menu_dc, seam - game_onset, game_lufs, game_lra, game_dc, section_c, last_a,
           peak);
    printf("seam: %.1f LUFS before, %.1f after, largest step %.4f (%.4f at the first start); menu end: %.1f dB 2 s before, "
           "largest fall %.1f dB in 50 ms\n",
           before_seam, after_seam, seam_step, start_step, ring_db, largest_fall);
    for (const effect_heard &e : effects) {
        printf("%s at %.3f s, %.0f ms, band %.0f Hz: %.1f dB over the music around it, %.1f dB over the "
               "loop's loudest 5 %%\n",
               e.kind, (double)e.start / RATE, 1000.0 * e.length / RATE, e.band_hz, e.ratio_db, e.loop_ratio_db);
        EXPECT_GE(e.ratio_db, 6.0) << e.kind << " at " << (double)e.start / RATE << " s is lost in the music";
        EXPECT_GE(e.loop_ratio_db, std::string(e.kind) == "click" ? 12.0 : 6.0)
            << e.kind << " at " << (double)e.start / RATE << " s would be lost in the loudest music";
    }
}

// Leaving from the menu while its theme plays: the quit item takes the
// music down over at most 0.3 s instead of cutting it off, and the program
// still ends with the farewell text and status 1.
TEST_F(Mix, LeavingFadesTheMusicOut)
{
    ASSERT_TRUE(start_recorded_to_menu(run, x, raw, "alsa_fragsize = 441\n"));
    double menu_from = recorded_seconds(raw);
    ASSERT_TRUE(wait_until([&] { return recorded_seconds(raw) > menu_from + 5; }, 20, 100));
    for (int i = 0; i < 4; i++)
        press_key(x, "Down");
    ASSERT_TRUE(wait_until([&] { return menu_selection_shown(take_screenshot(x)) == 5; }, 10)) << "no quit item";
    double quit_at = recorded_seconds(raw);
    press_key(x, "Return");
    ASSERT_TRUE(wait_program(run, 10)) << "the quit item did not end the program";
    EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    EXPECT_NE(program_stdout(run).find("by EZT"), std::string::npos) << program_stdout(run);

    std::vector<float> m = mono(read_raw(raw));
    double end = sound_end(m, (double)m.size() / RATE);
    double before = power_db(mean_power(m, frame_at(quit_at - 1.0), frame_at(quit_at)));
    // From the quit key to the end of the sound: the fade and the key's
    // own short delay; the last 20 ms before silence are far below the
    // music, so nothing was cut at full level.
    double last = power_db(mean_power(m, frame_at(end - 0.02), frame_at(end)));
    double fade_from = end;
    for (double t = end - 0.01; t > quit_at; t -= 0.01)
        if (power_db(mean_power(m, frame_at(t - 0.05), frame_at(t))) >= before - 3)
            break;
        else
            fade_from = t;
    printf("leaving: music %.1f dBFS before the quit key, faded over %.2f s, last 20 ms %.1f dBFS\n", before,
           end - fade_from, last);
    EXPECT_GT(before, -35) << "no music to fade";
    EXPECT_LE(end - fade_from, 0.35) << "the fade takes too long";
    EXPECT_LT(last, before - 20) << "the music was cut off";
}

// Where a crash cymbal starts in from..to (seconds): of the hits there,
// each starting where the power above 9 kHz first rises by 10 dB or more
// from one 5 ms window to the next, the one whose quietest 10 ms over the
// 0.4 s after it holds the most of it (a crash rings on where snares and
// hats die away between the beats; windows this short also find the dip
// of a hat that sounds just before a crash, which would else share its
// ring).
static double cymbal_onset(const std::vector<float> &m, double from, double to)
{
    double w0 = 2 * M_PI * 9000.0 / RATE, alpha = std::sin(w0) / (2 * 0.7071), a0 = 1 + alpha, c = std::cos(w0);
    biquad hp = { (1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0 };
    std::vector<float> x(m.begin() + frame_at(from), m.begin() + std::min(m.size(), frame_at(to + 0.7)));
    std::vector<float> y = hp.run(hp.run(x));
    size_t w = frame_at(0.005);
    double best = -1e9, at = from;
    size_t last_rise = 0;
    for (size_t a = w; a + frame_at(0.6) <= y.size() && a < frame_at(to - from); a += w / 5) {
        double rise = power_db(mean_power(y, a, a + w)) - power_db(mean_power(y, a - w, a));
        if (rise < 10)
            continue;
        bool same_hit = last_rise && a - last_rise <= frame_at(0.02);
        last_rise = a;
        if (same_hit)
            continue;
        double ring = 1e30;
        for (double t = 0.02; t < 0.42; t += 0.01)
            ring = std::min(ring, mean_power(y, a + frame_at(t), a + frame_at(t + 0.01)));
        if (ring > best) {
            best = ring;
            at = from + (double)a / RATE;
        }
    }
    return at;
}

// How well the 10 ms envelope of m over from..to repeats after lag
// seconds: its normalised autocorrelation there.
static double envelope_repeat(const std::vector<float> &m, double from, double to, double lag)
{
    std::vector<double> e;
    for (double t = from; t < to; t += 0.005)
        e.push_back(std::sqrt(mean_power(m, frame_at(t), frame_at(t + 0.005))));
    double mean = 0;
    for (double v : e)
        mean += v / e.size();
    size_t k = (size_t)std::lround(lag / 0.005);
    double score = 0, norm = 0;
    for (size_t i = 0; i + k < e.size(); i++) {
        score += (e[i] - mean) * (e[i + k] - mean);
        norm += (e[i] - mean) * (e[i] - mean);
    }
    return score / (norm + 1e-30);
}

// Where the beats of the music fall over from..to: the phase (seconds
// after from, below one beat) at which the rises of the 5 ms envelope,
// summed a beat apart, are the strongest.
static double beat_phase(const std::vector<float> &m, double from, double to, double beat)
{
    const double step = 0.005;
    std::vector<double> rise;
    double before = 0;
    for (double t = from; t < to; t += step) {
        double e = std::sqrt(mean_power(m, frame_at(t), frame_at(t + step)));
        rise.push_back(std::max(0.0, e - before));
        before = e;
    }
    double best = -1, phase = 0;
    for (double p = 0; p < beat; p += step) {
        double score = 0;
        for (double t = p; t < to - from; t += beat)
            score += rise[std::min(rise.size() - 1, (size_t)std::lround(t / step))];
        if (score > best) {
            best = score;
            phase = p;
        }
    }
    return phase;
}

// Music that follows the level: F12 (level 19) brings the third theme in on
// the next bar line of the first one, with its crash on the first theme's
// beat grid, without a gap, at its own tempo; the level's sound plays.
TEST_F(Mix, ThemeChangesOnABarLineWithoutAGap)
{
    ASSERT_TRUE(start_recorded_to_menu(run, x, raw, "alsa_fragsize = 441\n"));
    double enter_at = recorded_seconds(raw);
    press_key(x, "Return");
    ASSERT_TRUE(wait_for_frame_loop(x));
    double loop_at = recorded_seconds(raw);
    ASSERT_TRUE(wait_until([&] { return recorded_seconds(raw) > loop_at + 5; }, 20, 100));
    double f12_at = recorded_seconds(raw);
    hold_key(x, "F12", 100);
    ASSERT_TRUE(wait_until([&] { return recorded_seconds(raw) > f12_at + 7; }, 20, 100));
    kill_program(run);

    std::vector<float> m = mono(read_raw(raw));
    double onset = music_onset(m, enter_at, -40, 3);
    ASSERT_GT(onset, 0);
    const double quarter = library_loop_seconds(make_game_music()) / (64 * 4);
    // The first theme's beat grid, read off the 4 s before F12 (the start
    // of the piece lies among the game's own start sounds, which a loaded
    // machine moves against it).
    double grid = f12_at - 4 + beat_phase(m, f12_at - 4, f12_at, quarter);
    const double old_beat = 4 * quarter, new_beat = 4 * 60.0 / 168;
    double before_old = envelope_repeat(m, f12_at - 4, f12_at, old_beat);
    double before_new = envelope_repeat(m, f12_at - 4, f12_at, new_beat);
    double after_old = envelope_repeat(m, f12_at + 3, f12_at + 7, old_beat);
    double after_new = envelope_repeat(m, f12_at + 3, f12_at + 7, new_beat);
    // (the level's own sound comes with F12, the crash of the new theme on
    // the next bar line after it)
    double crash = cymbal_onset(m, f12_at + 0.15, f12_at + 2 * 4 * quarter + 0.2);
    double beats = (crash - grid) / quarter;
    double off_grid_ms = 1000 * (beats - std::round(beats)) * quarter;
    double quietest = 0;
    for (double t = f12_at; t + 0.1 < f12_at + 4; t += 0.05)
        quietest = std::min(quietest, power_db(mean_power(m, frame_at(t), frame_at(t + 0.1))));
    printf("theme change: the envelope repeats after a bar of 150 a minute %.2f / of 168 a minute %.2f before, "
           "%.2f / %.2f after; the new crash %.1f ms off the first theme's beats, %.2f s after F12; quietest "
           "100 ms around it %.1f dBFS\n",
           before_old, before_new, after_old, after_new, off_grid_ms, crash - f12_at, quietest);
    EXPECT_GT(before_old, before_new) << "the first theme's bar before F12";
    EXPECT_GT(after_new, after_old) << "the third theme's bar after it";
    // The crash on the first theme's beat: a jump would be a whole
    // sixteenth (100 ms); the beats and the crash each come out of 10 ms
    // mix fragments, and a machine with three busy loops per core holds
    // the library's player back by up to 32 ms more (seen on 2 cores).
    EXPECT_LT(std::fabs(off_grid_ms), 50.0) << "the new theme came in off the beat";
    EXPECT_LT(crash - f12_at, 2 * 4 * quarter + 0.1) << "the change waited more than a bar";
    EXPECT_GT(quietest, -40) << "a gap at the change";
}
