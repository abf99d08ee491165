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

// One sound in a recording that is silent between sounds.
struct sound_event {
    double start, end;     // seconds
    double frequency;      // from the zero crossings of its first 10 ms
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
    for (sound_event &e : events) {
        size_t a = (size_t)(e.start * RATE), b = std::min(r.mono.size(), a + RATE / 100);
        int crossings = 0;
        for (size_t i = a + 1; i < b; i++)
            crossings += (r.mono[i - 1] < 0) != (r.mono[i] < 0);
        e.frequency = crossings / 2.0 / ((double)(b - a) / RATE);
    }
    return events;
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

// The run's clock starts a little before the recording does (the sound is
// installed after the window opens), so times from the run's start are
// compared with times in the recording with this much slack.
static const double CLOCK_SLACK = 1.5;

// Music with the patch set beside the game: the intro is silent, the menu
// music starts when the menu appears and plays on at a healthy level, it
// stops when a game starts, and the game music plays in the game.
TEST_F(Sound, MenuMusicAfterTheIntroThenGameMusic)
{
    start("alsa_fragsize = 441\n");
    double menu_at = reach_menu();
    sleep_seconds(7);
    double enter_at = now_seconds() - started;
    double loop_at = reach_frame_loop();
    sleep_seconds(6);
    double end_at = now_seconds() - started;
    finish();

    ASSERT_GT(seconds(rec), end_at - CLOCK_SLACK) << "the recording is short: not paced or not played";
    EXPECT_LT(peak(rec), 0.99f) << "clipped";

    // Silence through the intro, music from the menu on.
    double onset = sustained_onset(rec, 0, -40, 3);
    ASSERT_GE(onset, 0) << "no music";
    EXPECT_GT(onset, 5.0) << "sound during the intro";
    EXPECT_GT(onset, menu_at - 2 - CLOCK_SLACK);
    EXPECT_LT(onset, menu_at + 0.5);
    double menu_level = level_db(rec, onset, enter_at - CLOCK_SLACK);
    EXPECT_GT(menu_level, -30) << "menu music too quiet";
    EXPECT_LT(menu_level, -6);
    EXPECT_GT(quietest_second(rec, onset, enter_at - CLOCK_SLACK), -45) << "the menu music drops out";

    // Enter stops it; the game music starts with the frame loop.
    double game_onset = sustained_onset(rec, enter_at, -40, 3);
    ASSERT_GE(game_onset, 0) << "no game music";
    EXPECT_LT(quietest_second(rec, enter_at + 0.5, game_onset), -60) << "the menu music went on into the game";
    EXPECT_GT(game_onset, loop_at - 1 - CLOCK_SLACK);
    EXPECT_LT(game_onset, loop_at + 0.5);
    double game_level = level_db(rec, game_onset, end_at - CLOCK_SLACK);
    EXPECT_GT(game_level, -30) << "game music too quiet";
    EXPECT_GT(quietest_second(rec, game_onset, end_at - CLOCK_SLACK), -45) << "the game music drops out";
    printf("menu music from %.2f s at %.1f dB; game music from %.2f s at %.1f dB; peak %.3f\n", onset,
           menu_level, game_onset, game_level, peak(rec));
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
    double first_key_at = now_seconds() - started;
    const char *keys[5] = { "Down", "space", "Up", "Right", "Down" };
    for (const char *k : keys) {
        hold_key(x, k, 100);
        sleep_seconds(0.4);
    }
    sleep_seconds(1.0);
    finish();

    std::vector<sound_event> events = find_events(rec);
    ASSERT_EQ(events.size(), 9u) << "want 5 clicks and 4 beeps:\n" << describe(events);
    EXPECT_GT(events[0].start, first_key_at - CLOCK_SLACK) << "a sound before the first key";
    EXPECT_LT(events[0].start, first_key_at + 0.5);

    // Clicks: one per key, pitched by the move (Space 500, Right 1250 against
    // 1000 for Up and Down): a lower pitch plays the click slower, so longer
    // and with fewer zero crossings.
    for (int i = 1; i < 5; i++)
        EXPECT_GT(events[i].start - events[i - 1].start, 0.3) << describe(events);
    auto length = [&](int i) { return events[i].end - events[i].start; };
    double plain_length = (length(0) + length(2) + length(4)) / 3;
    double plain_frequency = (events[0].frequency + events[2].frequency + events[4].frequency) / 3;
    EXPECT_NEAR(length(1) / plain_length, 2.0, 0.35) << describe(events);
    EXPECT_NEAR(length(3) / plain_length, 0.8, 0.15) << describe(events);
    EXPECT_LT(events[1].frequency, 0.7 * plain_frequency) << describe(events);
    EXPECT_GT(events[3].frequency, 1.15 * plain_frequency) << describe(events);

    // The match: 20 frames after the last click, then a beep every 5 frames
    // (each gap within the 10 ms steps in which the library mixes).
    EXPECT_GT(events[5].start - events[4].start, 0.3) << describe(events);
    for (int i = 6; i < 9; i++)
        EXPECT_NEAR(events[i].start - events[i - 1].start, 5 / 60.0, 0.02) << describe(events);
    EXPECT_NEAR(events[8].start - events[5].start, 15 / 60.0, 0.015) << describe(events);
    for (int i = 5; i < 9; i++)
        EXPECT_GT(length(i), 0.04) << "beep " << i - 5 << " too short\n" << describe(events);
    printf("%s", describe(events).c_str());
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
