// What the real program plays, recorded: the game runs under its own Xvfb
// server with ALSA's default device sent into a raw file (paced to real
// time by the library's alsa_fragsize), is driven by real key events, and
// the recording is measured: the menu music after the silent intro, the
// game music in a game, the move clicks at their pitches and the four
// beeps of a match five frames apart. Also: no sound device with the patch
// set present still reaches the menu, and a named device that cannot be
// opened still stops the program with the sound error text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "harness.h"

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

// Seconds between two times during which the 2 ms level is above the floor.
static double sounding_time(const recording &r, double from, double to)
{
    std::vector<double> levels = window_levels(r);
    int loud = 0;
    for (size_t i = 0; i < levels.size(); i++)
        loud += window_time(i) >= from && window_time(i) < to && levels[i] > 0.004;
    return loud * (double)WINDOW / RATE;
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

// Runs with their own X server and recording; the program is killed at
// the end (the raw recording survives that).
class Sound : public ::testing::Test {
protected:
    x_server x;
    program_run run;
    recording rec;
    double started = 0;

    void SetUp() override
    {
        ASSERT_TRUE(start_x_server(x)) << "cannot start Xvfb";
        art();
        rec = new_recording();
    }

    void TearDown() override
    {
        kill_program(run);
        stop_x_server(x);
        if (HasFailure()) {
            printf("recording kept in %s\n", rec.raw.c_str());
        } else {
            remove_run_files(run);
            std::error_code ignored;
            std::filesystem::remove_all(rec.dir, ignored);
        }
    }

    // Starts the game with the library's sound lines, recording its sound.
    void start(const std::string &sound_lines)
    {
        program_config config;
        config.sound_lines = sound_lines;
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
    start("alsa_fragsize = 441\nmidi_card = 0\n");
    reach_menu();
    reach_frame_loop();
    read_recording(rec);
    ASSERT_TRUE(find_onsets(rec).empty()) << "a sound before the first key" << describe(find_onsets(rec));

    // Each key is held until its click is in the recording: a key that comes
    // while the last move still runs waits for it, and one let go within a
    // few frames of its click never starts a second move.
    const char *keys[5] = { "Down", "space", "Up", "Right", "Down" };
    for (int i = 0; i < 5; i++) {
        key_down(x, keys[i]);
        bool clicked = wait_until([&] {
            read_recording(rec);
            return find_onsets(rec).size() > (size_t)i;
        }, 5, 10);
        key_up(x, keys[i]);
        ASSERT_TRUE(clicked) << "no click for key " << keys[i] << describe(find_onsets(rec));
    }
    // Then the four beeps, and the last one played out.
    std::vector<double> onsets;
    EXPECT_TRUE(wait_until([&] {
        read_recording(rec);
        onsets = find_onsets(rec);
        return onsets.size() >= 9 && seconds(rec) > onsets.back() + 0.3;
    }, 8)) << "want 5 clicks and 4 beeps:" << describe(onsets);
    finish();

    onsets = find_onsets(rec);
    std::vector<sound_event> events = find_events(rec);
    ASSERT_EQ(onsets.size(), 9u) << "want 5 clicks and 4 beeps:" << describe(onsets) << describe(events);
    // The clicks stand alone: silence around each.
    ASSERT_GE(events.size(), 6u) << describe(events);
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(events[i].start, onsets[i], 0.003) << describe(onsets) << describe(events);

    // Clicks: one per key, pitched by the move (Space 500, Right 1250 against
    // 1000 for Up and Down): a lower pitch plays the click slower, so longer
    // and with a lower strongest frequency. A move runs 20 frames; the next
    // key, already held, starts the next one.
    for (int i = 1; i < 5; i++)
        EXPECT_GT(events[i].start - events[i - 1].start, 0.25) << describe(events);
    auto length = [&](int i) { return events[i].end - events[i].start; };
    double plain_length = (length(0) + length(2) + length(4)) / 3;
    double plain_frequency = (events[0].frequency + events[2].frequency + events[4].frequency) / 3;
    EXPECT_NEAR(length(1) / plain_length, 2.0, 0.35) << describe(events);
    EXPECT_NEAR(length(3) / plain_length, 0.8, 0.15) << describe(events);
    EXPECT_LT(events[1].frequency, 0.7 * plain_frequency) << describe(events);
    EXPECT_GT(events[3].frequency, 1.15 * plain_frequency) << describe(events);

    // The match: 20 frames after the last click, then a beep every 5 frames.
    // The library mixes in 10 ms steps, and a busy machine delays a frame or
    // the mixer now and then, which pushes one gap together and the next
    // apart (40 ms then 100 ms seen); the span of the four keeps close to 15
    // frames. Every frame (a 50 ms span), ten frames apart (500 ms) or a beep
    // missing still fail.
    EXPECT_GT(onsets[5] - onsets[4], 0.25) << describe(onsets);
    for (int i = 6; i < 9; i++) {
        EXPECT_GT(onsets[i] - onsets[i - 1], 0.025) << describe(onsets);
        EXPECT_LT(onsets[i] - onsets[i - 1], 0.15) << describe(onsets);
    }
    EXPECT_NEAR(onsets[8] - onsets[5], 15 / 60.0, 0.05) << describe(onsets);
    // Each beep is the bell on G6 and sounds for most of its 65 ms (until
    // the next one starts).
    for (int i = 5; i < 9; i++) {
        EXPECT_NEAR(dominant_frequency(rec, onsets[i], onsets[i] + 0.03), 1568, 40) << "beep " << i - 5;
        double until = i < 8 ? onsets[i + 1] : onsets[i] + 0.1;
        EXPECT_GT(sounding_time(rec, onsets[i], until), 0.04) << "beep " << i - 5 << " too short" << describe(onsets)
                                                             << describe(events);
    }
    printf("%s%s", describe(onsets).c_str(), describe(events).c_str());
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
