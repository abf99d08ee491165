// The pause and the music switch in the real program, with its sound
// recorded through ALSA into a raw file (paced to real time): P covers the
// board, which then stays still, and silences the music; P again brings
// back both; M silences the music and M again brings it back, also from
// the menu into the game; another window taking the keyboard focus pauses
// the game; Esc in a pause ends the game with the slide-out and the
// credits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/colors.h"
#include "expected.h"
#include "harness.h"
#include "program_test.h"

namespace {

const int RATE = 44100;

void sleep_seconds(double s)
{
    std::this_thread::sleep_for(std::chrono::microseconds((long long)(s * 1e6)));
}

// Pixels of the outline colour in the band of "PAUSA" over the board.
int pause_title_pixels(const screenshot &s)
{
    int n = 0;
    for (int y = 186; y < 204; y++)
        for (int px = 250; px < 390; px++)
            n += s.at(px, y) == screen_rgb(COLOR_OUTLINE);
    return n;
}

bool board_area_same(const screenshot &a, const screenshot &b)
{
    for (int y = 90; y < 390; y++)
        for (int px = 250; px < 390; px++)
            if (a.at(px, y) != b.at(px, y))
                return false;
    return true;
}

class PauseProgram : public program_test {
protected:
    std::string rec_dir, raw;
    double started = 0;

    void TearDown() override
    {
        bool failed = HasFailure();
        program_test::TearDown();
        if (!failed && !rec_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(rec_dir, ignored);
        }
    }

    // Starts the program with ALSA's default device recorded into a file
    // and waits for its menu.
    void start_to_menu(const std::string &sound_lines)
    {
        rec_dir = make_temp_dir("pause");
        raw = rec_dir + "/out.raw";
        ASSERT_TRUE(start_recorded_to_menu(run, x, raw, sound_lines));
    }

    // The same, then a game, up to its frame loop.
    void start(const std::string &sound_lines)
    {
        ASSERT_NO_FATAL_FAILURE(start_to_menu(sound_lines));
        press_key(x, "Return");
        ASSERT_TRUE(wait_for_frame_loop(x));
    }

    // Seconds the recording holds now.
    double recorded() const
    {
        struct stat st;
        return stat(raw.c_str(), &st) == 0 ? (double)st.st_size / (4.0 * RATE) : 0;
    }

    // RMS level in dB of the recording between two times.
    double level_db(double from, double to) const
    {
        std::ifstream in(raw, std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t a = (size_t)std::max(0.0, from * RATE), e = std::min(b.size() / 4, (size_t)(to * RATE));
        double sum = 0;
        for (size_t i = a; i < e; i++) {
            int left = (b[4 * i] | (b[4 * i + 1] << 8)) - 32768;
            int right = (b[4 * i + 2] | (b[4 * i + 3] << 8)) - 32768;
            double v = (left + right) / 65536.0;
            sum += v * v;
        }
        return e <= a || sum == 0 ? -200 : 10 * std::log10(sum / (double)(e - a));
    }
};

} // namespace

// The game music plays; P covers the board and silences it, and the
// covered board does not change; P again takes the cover away and the
// music plays on. Then M silences it and M brings it back.
TEST_F(PauseProgram, PAndMSilenceTheMusicAndBringItBack)
{
    start("alsa_fragsize = 441\n");
    sleep_seconds(3);
    double playing_at = recorded();

    press_key(x, "p");
    screenshot paused;
    ASSERT_TRUE(wait_for_screen(x, [](const screenshot &s) { return pause_title_pixels(s) > 30; }, 5, &paused))
        << "no pause picture";
    double paused_at = recorded();
    sleep_seconds(2.5);
    screenshot still = take_screenshot(x);
    double paused_until = recorded();
    EXPECT_TRUE(board_area_same(paused, still)) << "the board moved in the pause";
    EXPECT_GT(pause_title_pixels(still), 30);

    press_key(x, "p");
    ASSERT_TRUE(wait_for_screen(x, [](const screenshot &s) { return pause_title_pixels(s) < 5; }, 5))
        << "the pause did not end";
    double resumed_at = recorded();
    sleep_seconds(3);
    double resumed_until = recorded();

    press_key(x, "m");
    sleep_seconds(0.5);
    double muted_at = recorded();
    sleep_seconds(2.5);
    double muted_until = recorded();
    press_key(x, "m");
    sleep_seconds(0.5);
    double unmuted_at = recorded();
    sleep_seconds(3);
    double unmuted_until = recorded();
    kill_program(run);

    double playing = level_db(playing_at - 2.5, playing_at);
    double in_pause = level_db(paused_at + 0.3, paused_until);
    double after_pause = level_db(resumed_at + 0.3, resumed_until);
    double muted = level_db(muted_at, muted_until);
    double unmuted = level_db(unmuted_at, unmuted_until);
    printf("music %.1f dB; in the pause %.1f dB; after it %.1f dB; muted %.1f dB; on again %.1f dB\n", playing,
           in_pause, after_pause, muted, unmuted);
    EXPECT_GT(playing, -35) << "no game music to silence";
    EXPECT_LT(in_pause, -70) << "music in the pause";
    EXPECT_GT(after_pause, -35) << "the music did not come back after the pause";
    EXPECT_LT(muted, -70) << "music while muted";
    EXPECT_GT(unmuted, -35) << "the music did not come back after the second M";
}

// Esc held in a pause ends the game: the covered picture slides down off
// the screen, the credits follow, and a key ends the program with status 0.
TEST_F(PauseProgram, EscInAPauseEndsWithTheSlideOutAndTheCredits)
{
    start("digi_card = 0\nmidi_card = 0\n");
    press_key(x, "p");
    ASSERT_TRUE(wait_for_screen(x, [](const screenshot &s) { return pause_title_pixels(s) > 30; }, 5))
        << "no pause picture";
    key_down(x, "Escape");
    // The left panel's tiles moved down by a step that is no whole tile,
    // with black above them.
    bool sliding = wait_until([&] {
        screenshot s = take_screenshot(x);
        for (int slid = 2; slid < 300; slid += 2)
            if (slid % 20 && s.at(100, slid / 2) == 0
                && sprite_match(s, art_bitmap(DAT_TILE), 40, 70 + slid) > 0.9
                && sprite_match(s, art_bitmap(DAT_TILE), 230, 70 + slid) > 0.9)
                return true;
        return false;
    }, 10, 20);
    key_up(x, "Escape");
    ASSERT_TRUE(sliding) << "the picture did not slide down";
    BITMAP *credits = credits_page();
    EXPECT_TRUE(wait_until([&] { return count_mismatches(take_screenshot(x), credits) == 0; }, 15))
        << "no credits after the game";
    press_key(x, "space");
    ASSERT_TRUE(wait_program(run, 6)) << "the program did not end after the credits";
    EXPECT_TRUE(exited_with(run, 0)) << describe_status(run);
}

// M in the menu silences the menu music, and the game music that starts
// with the game stays silent; M in the game brings it back.
TEST_F(PauseProgram, MutedInTheMenuStaysMutedInTheGame)
{
    ASSERT_NO_FATAL_FAILURE(start_to_menu("alsa_fragsize = 441\n"));
    sleep_seconds(2);
    double menu_at = recorded();
    press_key(x, "m");
    sleep_seconds(0.5);
    double muted_at = recorded();
    sleep_seconds(2);
    double muted_until = recorded();
    press_key(x, "Return");
    ASSERT_TRUE(wait_for_frame_loop(x));
    double game_at = recorded();
    sleep_seconds(3);
    double game_until = recorded();
    press_key(x, "m");
    sleep_seconds(0.5);
    double on_at = recorded();
    sleep_seconds(3);
    double on_until = recorded();
    kill_program(run);

    double menu = level_db(menu_at - 1.5, menu_at);
    double menu_muted = level_db(muted_at, muted_until);
    double game_muted = level_db(game_at, game_until);
    double game_on = level_db(on_at, on_until);
    printf("menu music %.1f dB; muted %.1f dB; the game, still muted, %.1f dB; on again %.1f dB\n", menu, menu_muted,
           game_muted, game_on);
    EXPECT_GT(menu, -35) << "no menu music to silence";
    EXPECT_LT(menu_muted, -70) << "menu music while muted";
    EXPECT_LT(game_muted, -70) << "the game music was not muted";
    EXPECT_GT(game_on, -35) << "the game music did not come on with M";
}

// Another window taking the keyboard focus pauses the game, and it stays
// paused when the focus comes back, until P.
TEST_F(PauseProgram, LosingTheFocusPauses)
{
    start("digi_card = 0\nmidi_card = 0\n");
    Window game = find_game_window(x);
    ASSERT_NE(game, 0u);
    Window other = XCreateSimpleWindow(x.conn, DefaultRootWindow(x.conn), 580, 430, 50, 40, 0, 0, 0);
    XMapRaised(x.conn, other);
    XSync(x.conn, False);
    ASSERT_TRUE(wait_until([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(x.conn, other, &a) && a.map_state == IsViewable;
    }, 5));
    XSetInputFocus(x.conn, other, RevertToParent, CurrentTime);
    XSync(x.conn, False);
    EXPECT_TRUE(wait_for_screen(x, [](const screenshot &s) { return pause_title_pixels(s) > 30; }, 5))
        << "no pause when the focus went";

    XSetInputFocus(x.conn, game, RevertToParent, CurrentTime);
    XSync(x.conn, False);
    sleep_seconds(0.5);
    EXPECT_GT(pause_title_pixels(take_screenshot(x)), 30) << "the pause ended with the focus back";
    press_key(x, "p");
    EXPECT_TRUE(wait_for_screen(x, [](const screenshot &s) { return pause_title_pixels(s) < 5; }, 5))
        << "P did not end the pause";
    XDestroyWindow(x.conn, other);
    XSync(x.conn, False);
}
