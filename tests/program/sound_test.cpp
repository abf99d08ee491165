// What the real program plays, recorded: the game runs under its own Xvfb
// server with ALSA's default device sent into a raw file (paced to real
// time by the library's alsa_fragsize), is driven by real key events, and
// the recording is measured: the menu music after the silent intro, the
// game music in a game, the move clicks at their pitches and the four
// beeps of a match five frames apart. Also: no sound device with the patch
// set present still reaches the menu, and a named device that cannot be
// opened still stops the program with the sound error text.
#include <gtest/gtest.h>

#include "common/data_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/colors.h"
#include "expected.h"
#include "harness.h"
#include "program_test.h"

static const int RATE = 44100;

// A recording: the device configuration that sends ALSA's default device
// into a raw file, and what ends up in that file.
struct recording {
    std::string dir, conf, raw;
    std::vector<float> mono;   // both channels averaged, -1..1
};

// Writes the ALSA configuration for a new recording.
static recording new_recording()
{
    recording r;
    r.dir = make_temp_dir("sound");
    r.conf = r.dir + "/asound.conf";
    r.raw = r.dir + "/out.raw";
    std::ofstream(r.conf) << "pcm.!default { type file; slave.pcm { type null }; file \"" << r.raw
                          << "\"; format \"raw\" }\n";
    return r;
}

// Starts the program with ALSA reading the configuration file alsa_conf.
static void start_with_alsa(program_run &run, const x_server &x, const program_config &config,
                            const std::string &alsa_conf)
{
    setenv("ALSA_CONFIG_PATH", alsa_conf.c_str(), 1);
    start_program(run, &x, config);   // the child has the variable from here on
    unsetenv("ALSA_CONFIG_PATH");
}

// A work directory whose data.dat is the build's with the nested file of
// event sounds (object 18) turned back into a plain marker, as the first
// data files had it: the game plays only the clicks and beeps there.
static std::string work_dir_without_event_sounds()
{
    std::vector<unsigned char> b = read_bytes(build_dir() + "/data.dat");
    auto get32 = [&](size_t at) {
        return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
    };
    auto put32 = [](std::vector<unsigned char> &v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back((unsigned char)(x >> s));
    };
    size_t at = 12;     // past the two magic numbers and the count
    for (int index = 0; index < DAT_EVENT_SOUNDS; index++) {
        while (get32(at) == DAT_PROPERTY)
            at += 12 + get32(at + 8);
        at += 12 + get32(at + 4);
    }
    while (get32(at) == DAT_PROPERTY)
        at += 12 + get32(at + 8);
    size_t end = at + 12 + get32(at + 4);
    std::vector<unsigned char> marker;
    const char text[] = "UNUSED_18";
    put32(marker, DAT_ID('D', 'A', 'T', 'A'));
    put32(marker, sizeof text - 1);
    put32(marker, sizeof text - 1);
    marker.insert(marker.end(), text, text + sizeof text - 1);
    b.erase(b.begin() + at, b.begin() + end);
    b.insert(b.begin() + at, marker.begin(), marker.end());
    std::string dir = make_temp_dir("plain-data");
    write_bytes(dir + "/data.dat", b);
    return dir;
}

// Reads what the library played: unsigned 16-bit stereo at 44100 Hz.
static void read_recording(recording &r)
{
    std::ifstream in(r.raw, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    r.mono.clear();
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        int left = (b[i] | (b[i + 1] << 8)) - 32768;
        int right = (b[i + 2] | (b[i + 3] << 8)) - 32768;
        r.mono.push_back((left + right) / 65536.0f);
    }
}

// Seconds the recording file holds now, while the game still plays.
static double recorded_seconds(const recording &r)
{
    struct stat st;
    return stat(r.raw.c_str(), &st) == 0 ? (double)st.st_size / (4.0 * RATE) : 0;
}

static double seconds(const recording &r)
{
    return (double)r.mono.size() / RATE;
}

// RMS level in dB (full scale 0 dB) between two times in seconds.
static double level_db(const recording &r, double from, double to)
{
    size_t a = (size_t)std::max(0.0, from * RATE), b = std::min(r.mono.size(), (size_t)(to * RATE));
    double sum = 0;
    for (size_t i = a; i < b; i++)
        sum += (double)r.mono[i] * r.mono[i];
    if (b <= a || sum == 0)
        return -200;
    return 10 * std::log10(sum / (double)(b - a));
}

static float peak(const recording &r)
{
    float p = 0;
    for (float v : r.mono)
        p = std::max(p, std::fabs(v));
    return p;
}

// The first time from which 100 ms windows stay above level dB for at
// least hold seconds, or -1.
static double sustained_onset(const recording &r, double from, double level, double hold)
{
    double start = -1;
    for (double t = from; t + 0.1 <= seconds(r); t += 0.1) {
        if (level_db(r, t, t + 0.1) < level)
            start = -1;
        else if (start < 0)
            start = t;
        if (start >= 0 && t + 0.1 - start >= hold)
            return start;
    }
    return -1;
}

// The quietest 1-second window between two times, in dB.
static double quietest_second(const recording &r, double from, double to)
{
    double lowest = 0;
    for (double t = from; t + 1.0 <= to; t += 0.25)
        lowest = std::min(lowest, level_db(r, t, t + 1.0));
    return lowest;
}

// The strongest frequency between 300 and 5000 Hz in a stretch of the
// recording (a Hann-windowed scan in 10 Hz steps): the pitch of a click,
// which zero crossings miss when its overtone and its tap are strong.
static double dominant_frequency(const recording &r, double from, double to)
{
    size_t a = (size_t)(from * RATE), b = std::min(r.mono.size(), (size_t)(to * RATE));
    if (b <= a + 1)
        return 0;
    double best = 0, best_f = 0;
    for (double f = 300; f <= 5000; f += 10) {
        double re = 0, im = 0;
        for (size_t i = a; i < b; i++) {
            double w = 0.5 - 0.5 * std::cos(2 * M_PI * (double)(i - a) / (double)(b - a - 1));
            double phase = 2 * M_PI * f * (double)(i - a) / RATE;
            re += w * r.mono[i] * std::cos(phase);
            im += w * r.mono[i] * std::sin(phase);
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            best_f = f;
        }
    }
    return best_f;
}

// One sound in a recording that is silent between sounds.
struct sound_event {
    double start, end;     // seconds
    double frequency;      // its strongest frequency
};

// Sounds found with an envelope over 2 ms windows; pauses shorter than
// 10 ms inside a sound are bridged.
static std::vector<sound_event> find_events(const recording &r)
{
    const int window = RATE / 500;
    std::vector<sound_event> events;
    double last_loud = -1;
    for (size_t i = 0; i + window <= r.mono.size(); i += window) {
        double sum = 0;
        for (int j = 0; j < window; j++)
            sum += (double)r.mono[i + j] * r.mono[i + j];
        bool loud = std::sqrt(sum / window) > 0.004;
        double t = (double)i / RATE;
        if (!loud)
            continue;
        if (events.empty() || t - last_loud > 0.010)
            events.push_back({ t, t, 0 });
        events.back().end = t + (double)window / RATE;
        last_loud = t;
    }
    for (sound_event &e : events)
        e.frequency = dominant_frequency(r, e.start, e.end);
    return events;
}

// The envelope's window: 88 frames, about 2 ms.
static const int WINDOW = RATE / 500;

// RMS of the consecutive windows of a recording.
static std::vector<double> window_levels(const recording &r)
{
    std::vector<double> levels;
    for (size_t i = 0; i + WINDOW <= r.mono.size(); i += WINDOW) {
        double sum = 0;
        for (int j = 0; j < WINDOW; j++)
            sum += (double)r.mono[i + j] * r.mono[i + j];
        levels.push_back(std::sqrt(sum / WINDOW));
    }
    return levels;
}

static double window_time(size_t i)
{
    return (double)i * WINDOW / RATE;
}

// Times where a new sound starts: a 2 ms window above the floor and twice
// as loud as any of the 6 ms before it. The effects start within 2 ms and
// only decay afterwards (by under a tenth per window), so this finds each
// of them even when one starts before the last has died away (beeps pushed
// together by a late mixer, seen 40 ms apart on a busy machine), which a
// rule on silent gaps would merge.
static std::vector<double> find_onsets(const recording &r)
{
    std::vector<double> levels = window_levels(r), onsets;
    for (size_t i = 0; i < levels.size(); i++) {
        double before = 0;
        for (size_t j = i >= 3 ? i - 3 : 0; j < i; j++)
            before = std::max(before, levels[j]);
        double t = window_time(i);
        if (levels[i] > 0.004 && levels[i] > 2 * before && (onsets.empty() || t - onsets.back() > 0.02))
            onsets.push_back(t);
    }
    return onsets;
}

// The match beep as data.dat holds it, -1..1 (the library keeps 16-bit
// samples unsigned).
static std::vector<float> beep_sample()
{
    const SAMPLE *s = (const SAMPLE *)art()[DAT_MATCH_SOUND].dat;
    std::vector<float> frames;
    if (s->bits == 16 && !s->stereo)
        for (unsigned long i = 0; i < s->len; i++)
            frames.push_back((((const uint16_t *)s->data)[i] - 32768) / 32768.0f);
    return frames;
}

// One beep as the mixer plays it, against the sample: the game's volume 200
// of 255, centred, so half of that in each channel of the averaged mix.
static const double ONE_BEEP = 200.0 / 255 / 2;

// Where beeps start in a stretch of sound, and how many at each start.
struct beep_start {
    double time;      // seconds
    double beeps;     // its weight in beeps, near a whole number
    double match;     // correlation with the beep sample, 1 at best
};

// Takes the beeps out of the recording from a time on, one start after
// another: the first 2 ms window of what is left that is above the floor,
// the start within 4 ms of it where the beep sample fits best over 8 ms,
// and the sample's weight there, taken off what is left before the next
// start is looked for. A late mixer starts two beeps that the game played
// frames apart at the same sample (they sum in phase into one onset of
// twice the size) or a pass apart (10 ms, inside the ring of the first),
// so beeps are counted by weight and not by onsets. left_over is what
// remains, relative to the level of the stretch: a sound that is no whole
// number of beeps leaves much.
static std::vector<beep_start> find_beeps(const recording &r, double from, double *left_over)
{
    const std::vector<float> beep = beep_sample();
    const size_t fit = RATE * 8 / 1000;
    std::vector<float> rest = r.mono;
    std::vector<beep_start> starts;
    *left_over = 1;
    if (beep.size() < fit)
        return starts;
    size_t first = (size_t)(from * RATE), pos = first;
    while (starts.size() < 20) {
        // The next window above the floor.
        size_t w = pos;
        for (; w + WINDOW <= rest.size(); w += WINDOW) {
            double sum = 0;
            for (int j = 0; j < WINDOW; j++)
                sum += (double)rest[w + j] * rest[w + j];
            if (std::sqrt(sum / WINDOW) > 0.004)
                break;
        }
        if (w + WINDOW > rest.size() || w + 2 * WINDOW + fit > rest.size())
            break;
        size_t best = w, lowest = w > first + 2 * WINDOW ? w - 2 * WINDOW : first;
        double best_match = -2, best_weight = 0;
        for (size_t at = lowest; at <= w + WINDOW; at++) {
            double cross = 0, own = 0, seen = 0;
            for (size_t i = 0; i < fit; i++) {
                cross += (double)rest[at + i] * beep[i];
                own += (double)beep[i] * beep[i];
                seen += (double)rest[at + i] * rest[at + i];
            }
            double match = seen > 0 ? cross / std::sqrt(own * seen) : 0;
            if (match > best_match) {
                best_match = match;
                best = at;
                best_weight = cross / own;
            }
        }
        for (size_t i = 0; i < beep.size() && best + i < rest.size(); i++)
            rest[best + i] -= (float)(best_weight * beep[i]);
        starts.push_back({ (double)best / RATE, best_weight / ONE_BEEP, best_match });
        pos = w + WINDOW;
    }
    double all = 0, left = 0;
    for (size_t i = first; i < rest.size(); i++) {
        all += (double)r.mono[i] * r.mono[i];
        left += (double)rest[i] * rest[i];
    }
    *left_over = all > 0 ? std::sqrt(left / all) : 1;
    return starts;
}

// The beeps a list of starts holds, rounded start by start.
static int beep_count(const std::vector<beep_start> &starts)
{
    int n = 0;
    for (const beep_start &b : starts)
        n += (int)std::lround(b.beeps);
    return n;
}

static std::string describe(const std::vector<double> &onsets)
{
    std::string s = " onsets:";
    char t[32];
    for (double o : onsets) {
        snprintf(t, sizeof t, " %.3f", o);
        s += t;
    }
    return s + "\n";
}

static std::string describe(const std::vector<beep_start> &starts)
{
    std::string s;
    char line[96];
    for (const beep_start &b : starts) {
        snprintf(line, sizeof line, "  beep start %.4f s: %.3f beeps, match %.4f\n", b.time, b.beeps, b.match);
        s += line;
    }
    return s;
}

static std::string describe(const std::vector<sound_event> &events)
{
    std::string s;
    char line[96];
    for (const sound_event &e : events) {
        snprintf(line, sizeof line, "  %.3f-%.3f s, %.0f Hz\n", e.start, e.end, e.frequency);
        s += line;
    }
    return s;
}

static void sleep_seconds(double s)
{
    std::this_thread::sleep_for(std::chrono::microseconds((long long)(s * 1e6)));
}

// The game screen's board: cell (col, row) has its top-left corner at
// (250 + 20 col, 90 + 20 row); row 7 is the middle row.
static const int CELL = 20, BOARD_LEFT = 250, BOARD_TOP = 90;

// Fraction of the sprite's visible pixels that the shot shows in their
// colour with the sprite at (x0, y0), leaving out the pixels where the
// cursor ring or a guide line is drawn over it.
static double ball_match(const screenshot &s, BITMAP *sprite, int x0, int y0)
{
    const uint32_t ring = screen_rgb(COLOR_OUTLINE), line = screen_rgb(COLOR_TEXT);
    int seen = 0, matching = 0;
    for (int y = 0; y < sprite->h; y++)
        for (int x = 0; x < sprite->w; x++) {
            int c = getpixel(sprite, x, y);
            if (c == 0)
                continue;
            uint32_t p = s.at(x0 + x, y0 + y);
            if (p == ring || p == line)
                continue;
            seen++;
            matching += p == screen_rgb(c);
        }
    return seen > 100 ? (double)matching / seen : 0;
}

// Whether the shot shows a ball of any colour drawn 1 to 19 pixels from
// cell (col, row) in the direction (dx, dy): the ball of that cell on its
// way to the next one. The balls are dithered, so a ball at rest matches
// none of these places.
static bool ball_moved_from(const screenshot &s, int col, int row, int dx, int dy)
{
    for (int k = 1; k < CELL; k++)
        for (int c = 0; c < 8; c++)
            if (ball_match(s, art_bitmap(DAT_BALL_0 + c), BOARD_LEFT + CELL * col + dx * k,
                           BOARD_TOP + CELL * row + dy * k) > 0.9)
                return true;
    return false;
}

// Mean x of the cursor ring's pixels over the middle row, or -1 when too
// few are seen (column 3 is 319, column 4 is 339).
static double ring_centre(const screenshot &s)
{
    long sum_x = 0, ring_pixels = 0;
    for (int y = 228; y <= 252; y++)
        for (int px = 230; px < 410; px++)
            if (s.at(px, y) == screen_rgb(COLOR_OUTLINE)) {
                sum_x += px;
                ring_pixels++;
            }
    return ring_pixels > 20 ? (double)sum_x / ring_pixels : -1;
}

// Runs with their own X server and recording; the program is killed at
// the end (the raw recording survives that).
class Sound : public program_test {
protected:
    recording rec;
    double started = 0;

    void SetUp() override
    {
        program_test::SetUp();
        rec = new_recording();
    }

    void TearDown() override
    {
        bool failed = HasFailure();
        program_test::TearDown();
        if (failed) {
            printf("recording kept in %s\n", rec.raw.c_str());
        } else {
            std::error_code ignored;
            std::filesystem::remove_all(rec.dir, ignored);
        }
    }

    // Starts the game with the library's sound lines, recording its sound;
    // with a data file of its own when work_dir is given.
    void start(const std::string &sound_lines, const std::string &work_dir = "")
    {
        program_config config;
        config.sound_lines = sound_lines;
        config.work_dir = work_dir;
        started = now_seconds();
        start_with_alsa(run, x, config, rec.conf);
        ASSERT_TRUE(wait_until([&] { return find_game_window(x) != 0; }, 15)) << program_stderr(run);
        xdotool(x, { "mousemove", "320", "240" });
    }

    // Waits for the menu with its first item selected; returns the time.
    double reach_menu()
    {
        EXPECT_TRUE(wait_until([&] { return menu_selection_shown(take_screenshot(x)) == 1; }, 25))
            << "no menu\n" << program_stdout(run) << program_stderr(run);
        return now_seconds() - started;
    }

    // Starts a game from the menu and waits until its frame loop runs (the
    // start text has stopped flashing); returns the time.
    double reach_frame_loop()
    {
        press_key(x, "Return");
        EXPECT_TRUE(wait_for_frame_loop(x));
        return now_seconds() - started;
    }

    // Ends the program and reads the recording.
    void finish()
    {
        kill_program(run);
        read_recording(rec);
    }
};

// Slack for a moment the test sees late on a busy machine.
static const double CLOCK_SLACK = 1.5;

// Music with the patch set beside the game: the intro is silent, the menu
// music starts when the menu appears and plays on at a healthy level, it
// stops when a game starts, and the game music plays in the game.
TEST_F(Sound, MenuMusicAfterTheIntroThenGameMusic)
{
    start("alsa_fragsize = 441\n");
    reach_menu();
    // Moments are taken on the recording's own clock (how much it holds
    // when the test sees the moment), which starts with the sound set-up
    // and falls behind the wall clock on a busy machine.
    double menu_at = recorded_seconds(rec), menu_wall = now_seconds();
    // Seven seconds of the menu music, less when the piece (played once) is
    // shorter than that.
    double menu_music = midi_seconds(DAT_MENU_MUSIC);
    printf("the menu music lasts %.1f s\n", menu_music);
    ASSERT_GT(menu_music, 3.0) << "the menu music is too short to measure";
    sleep_seconds(std::min(7.0, menu_music - 1.5));
    double enter_at = recorded_seconds(rec);
    reach_frame_loop();
    double loop_at = recorded_seconds(rec);
    sleep_seconds(6);
    double end_at = recorded_seconds(rec), end_wall = now_seconds();
    finish();

    // Played, and paced to real time (an unpaced device records 2.3 times
    // faster than that).
    double pace = (end_at - menu_at) / (end_wall - menu_wall);
    EXPECT_GT(pace, 0.7) << "the recording is short: not played";
    EXPECT_LT(pace, 1.3) << "the recording is not paced";
    EXPECT_LT(peak(rec), 0.99f) << "clipped";

    // Silence through the intro, music from the menu on.
    double onset = sustained_onset(rec, 0, -40, 3);
    ASSERT_GE(onset, 0) << "no music";
    EXPECT_GT(onset, 5.0) << "sound during the intro";
    EXPECT_GT(onset, menu_at - 2 - CLOCK_SLACK);
    EXPECT_LT(onset, menu_at + 0.5);
    double menu_level = level_db(rec, onset, enter_at - 0.2);
    EXPECT_GT(menu_level, -30) << "menu music too quiet";
    EXPECT_LT(menu_level, -6);
    EXPECT_GT(quietest_second(rec, onset, enter_at - 0.2), -45) << "the menu music drops out";

    // Enter stops it; the game music starts with the frame loop.
    double game_onset = sustained_onset(rec, enter_at, -40, 3);
    ASSERT_GE(game_onset, 0) << "no game music";
    EXPECT_LT(quietest_second(rec, enter_at + 0.5, game_onset), -60) << "the menu music went on into the game";
    EXPECT_GT(game_onset, loop_at - 1 - CLOCK_SLACK);
    EXPECT_LT(game_onset, loop_at + 0.5);
    double game_level = level_db(rec, game_onset, end_at - 0.2);
    EXPECT_GT(game_level, -30) << "game music too quiet";
    EXPECT_GT(quietest_second(rec, game_onset, end_at - 0.2), -45) << "the game music drops out";
    printf("menu music from %.2f s at %.1f dB; game music from %.2f s at %.1f dB; peak %.3f; pace %.3f\n", onset,
           menu_level, game_onset, game_level, peak(rec), pace);
}

// Samples only (no MIDI driver): moves started by real keys click at their
// pitches, and the move that makes a 4-run brings four beeps five frames
// apart. From the first board, Down, Space, Up, Right, Down on the cursor's
// column make that run (the unit tests check the same keys frame by frame).
TEST_F(Sound, MoveClicksAndTheFourBeepsOfAMatch)
{
    // Without the sounds of the start and the menu's choice, which would
    // come before the first key.
    start("alsa_fragsize = 441\nmidi_card = 0\n", work_dir_without_event_sounds());
    reach_menu();
    reach_frame_loop();
    read_recording(rec);
    ASSERT_TRUE(find_onsets(rec).empty()) << "a sound before the first key" << describe(find_onsets(rec));

    // Each key is held until the screen shows its move under way: a key
    // that comes while the last move still runs waits for it, and one let
    // go a frame or two after its move began never starts a second one
    // (that takes 20 frames). The recording lags behind the screen by the
    // mixer's buffers, so it is no proof to release a key on.
    struct move_key {
        const char *key;
        std::function<bool(const screenshot &)> began;
    };
    const move_key moves[5] = {
        { "Down", [](const screenshot &s) { return ball_moved_from(s, 3, 6, 0, 1); } },
        { "space", [](const screenshot &s) { return ball_moved_from(s, 0, 7, 1, 0); } },
        { "Up", [](const screenshot &s) { return ball_moved_from(s, 3, 8, 0, -1); } },
        { "Right", [](const screenshot &s) { return ring_centre(s) > 320.5; } },
        { "Down", [](const screenshot &s) { return ball_moved_from(s, 4, 6, 0, 1); } },
    };
    // None of them sees a move on the board at rest.
    screenshot at_rest = take_screenshot(x);
    for (const move_key &m : moves)
        ASSERT_FALSE(m.began(at_rest)) << "a move seen before key " << m.key;
    for (const move_key &m : moves) {
        key_down(x, m.key);
        bool began = wait_for_screen(x, m.began, 5);
        key_up(x, m.key);
        if (!began)
            read_recording(rec);
        ASSERT_TRUE(began) << "no move for key " << m.key << describe(find_onsets(rec));
    }
    // Then the four beeps, and half a second after the last start (the
    // game plays the next one 83 ms later, so a fifth would be in by then).
    std::vector<double> onsets;
    std::vector<beep_start> beeps;
    double left_over = 1;
    EXPECT_TRUE(wait_until([&] {
        read_recording(rec);
        onsets = find_onsets(rec);
        if (onsets.size() < 6)
            return false;
        beeps = find_beeps(rec, onsets[4] + 0.2, &left_over);
        return beep_count(beeps) >= 4 && seconds(rec) > beeps.back().time + 0.5;
    }, 8)) << "want 5 clicks and 4 beeps:" << describe(onsets) << describe(beeps);
    finish();

    onsets = find_onsets(rec);
    std::vector<sound_event> events = find_events(rec);
    ASSERT_GE(onsets.size(), 6u) << "want 5 clicks and 4 beeps:" << describe(onsets) << describe(events);
    beeps = find_beeps(rec, onsets[4] + 0.2, &left_over);
    // The clicks stand alone: silence around each.
    ASSERT_GE(events.size(), 6u) << describe(events);
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(events[i].start, onsets[i], 0.003) << describe(onsets) << describe(events);

    // Clicks: one per key, pitched by the move (Space 500, Right 1250 against
    // 1000 for Up and Down): a lower pitch plays the click slower, so longer
    // and with a lower strongest frequency. A move runs 20 frames; the next
    // key, already held, starts the next one. A mixer that falls behind and
    // catches up squeezes the recording (a third of a 333 ms move lost, seen).
    for (int i = 1; i < 5; i++)
        EXPECT_GT(events[i].start - events[i - 1].start, 0.15) << describe(events);
    auto length = [&](int i) { return events[i].end - events[i].start; };
    double plain_length = (length(0) + length(2) + length(4)) / 3;
    double plain_frequency = (events[0].frequency + events[2].frequency + events[4].frequency) / 3;
    EXPECT_NEAR(length(1) / plain_length, 2.0, 0.35) << describe(events);
    EXPECT_NEAR(length(3) / plain_length, 0.8, 0.15) << describe(events);
    EXPECT_LT(events[1].frequency, 0.7 * plain_frequency) << describe(events);
    EXPECT_GT(events[3].frequency, 1.15 * plain_frequency) << describe(events);

    // The match: four whole beeps of the sample and nothing else after the
    // last click; every onset after it is one of their starts (no sixth
    // click). Each start is the bell on G6.
    std::string seen = describe(onsets) + describe(beeps);
    ASSERT_FALSE(beeps.empty()) << seen;
    EXPECT_EQ(beep_count(beeps), 4) << seen;
    EXPECT_LT(left_over, 0.05) << "not whole beeps" << seen;
    for (const beep_start &b : beeps) {
        EXPECT_GT(b.match, 0.99) << seen;
        EXPECT_GE(std::lround(b.beeps), 1) << seen;
        EXPECT_NEAR(b.beeps, (double)std::lround(b.beeps), 0.15) << seen;
        EXPECT_NEAR(dominant_frequency(rec, b.time, b.time + 0.03), 1568, 40) << "beep at " << b.time << seen;
    }
    for (size_t i = 5; i < onsets.size(); i++) {
        bool at_a_start = false;
        for (const beep_start &b : beeps)
            at_a_start = at_a_start || std::fabs(onsets[i] - b.time) < 0.004;
        EXPECT_TRUE(at_a_start) << "a sound that is no beep at " << onsets[i] << seen;
    }
    // 20 frames after the last click, then a beep every 5 frames. The mixer
    // works in 10 ms passes, and a busy machine delays a frame or the mixer
    // now and then: gaps pushed together (down to one start) or apart
    // (100 ms seen); a late mixer also shortens the span of the four from
    // 15 frames by what it lost, as it does the 20 frames before the first.
    // Every frame or two frames apart (a span of 50 or 100 ms) or ten frames
    // apart (a gap of 167 ms) still fail.
    EXPECT_GT(beeps.front().time - onsets[4], 0.15) << seen;
    for (size_t i = 1; i < beeps.size(); i++)
        EXPECT_LT(beeps[i].time - beeps[i - 1].time, 0.15) << seen;
    EXPECT_GT(beeps.back().time - beeps.front().time, 0.15) << seen;
    EXPECT_LT(beeps.back().time - beeps.front().time, 0.30) << seen;
    printf("%s%s", seen.c_str(), describe(events).c_str());
}

// The beep count on made-up recordings of the beep sample mixed at given
// starts (on the mixer's 10 ms passes): apart, two at one sample, two a
// pass apart, and the fanfare one beep short or long.
TEST(BeepCount, WholeBeepsAtEachStartAddUp)
{
    struct mix_case {
        std::vector<int> starts_ms;
        int beeps;
        size_t starts;
    };
    const mix_case cases[] = {
        { { 0, 80, 170, 250 }, 4, 4 },
        { { 0, 0, 170, 250 }, 4, 3 },
        { { 0, 80, 80, 90 }, 4, 3 },
        { { 0, 0, 0, 0 }, 4, 1 },
        { { 0, 0, 170 }, 3, 2 },
        { { 0, 80, 170, 250, 330 }, 5, 5 },
    };
    const std::vector<float> beep = beep_sample();
    ASSERT_FALSE(beep.empty()) << "the match sound is no 16-bit mono sample";
    for (const mix_case &c : cases) {
        recording r;
        r.mono.assign(RATE, 0.0f);
        for (int ms : c.starts_ms)
            for (size_t i = 0; i < beep.size(); i++)
                r.mono[(size_t)(0.1 * RATE) + (size_t)ms * RATE / 1000 + i] += (float)(ONE_BEEP * beep[i]);
        double left_over;
        std::vector<beep_start> found = find_beeps(r, 0.05, &left_over);
        SCOPED_TRACE(describe(found));
        EXPECT_EQ(beep_count(found), c.beeps);
        EXPECT_EQ(found.size(), c.starts);
        EXPECT_LT(left_over, 0.05);
        for (const beep_start &b : found)
            EXPECT_NEAR(b.beeps, (double)std::lround(b.beeps), 0.05);
    }
}

// A machine without any sound device: the patch set beside the game makes
// the library's plain call fail there, yet the game starts and plays
// silently, into a game.
TEST_F(Sound, NoSoundDeviceStillReachesTheMenu)
{
    struct stat st;
    ASSERT_EQ(stat((build_dir() + "/patches.dat").c_str(), &st), 0) << "no patch set beside the game";
    std::ofstream(rec.conf) << "# no devices\n";
    start("");
    reach_menu();
    reach_frame_loop();
    EXPECT_FALSE(wait_program(run, 1)) << describe_status(run) << program_stdout(run);
    EXPECT_EQ(program_stdout(run), "");
}

// A device named in the library's configuration that cannot be opened is
// still a sound failure, with the library's reason for the call the game
// made, also where digital sound alone would work (a missing MIDI port).
TEST_F(Sound, NamedDeviceThatCannotOpenIsAFailure)
{
    struct failing_config {
        const char *lines;
        const char *reason_starts;
    };
    const failing_config configs[] = {
        { "digi_card = ALSA\nalsa_device = no_such_pcm\n", "Can not open card/pcm device" },
        { "digi_voices = 65\n", "Insufficient digital voices available" },
        { "midi_card = AMID\n", "Could not open card/rawmidi device" },
    };
    for (const failing_config &c : configs) {
        SCOPED_TRACE(c.lines);
        program_config config;
        config.sound_lines = c.lines;
        program_run failed;
        start_with_alsa(failed, x, config, rec.conf);
        ASSERT_TRUE(wait_program(failed, 10)) << "still running";
        EXPECT_TRUE(exited_with(failed, 1)) << describe_status(failed);
        std::string out = program_stdout(failed);
        const std::string head = "\nErro ao inicializar placa de som. \n";
        ASSERT_GT(out.size(), head.size() + 2) << out;
        EXPECT_EQ(out.substr(0, head.size() + strlen(c.reason_starts)), head + c.reason_starts) << out;
        EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
        remove_run_files(failed);
    }
}
