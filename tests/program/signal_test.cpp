// How the real program ends when it is told to stop from outside: SIGTERM,
// SIGINT and SIGHUP on every screen end it promptly through its own release
// of the library, with status 128 + the signal's number; a display server
// that goes away ends it with one line and status 1. These faults were
// intermittent, so every case runs several times.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <tuple>

#include "expected.h"
#include "harness.h"
#include "program_test.h"

static const int ROUNDS = 3;           // runs of each signal on each screen
static const int LOST_DISPLAY_RUNS = 3;
static const double END_WITHIN = 3.0;  // seconds from the signal to the end


// The top rows black and the bottom still showing the game: the last
// picture of a game is sliding down.
static bool sliding_out(const screenshot &shot)
{
    if (shot.w < 640)
        return false;
    for (int x = 0; x < 640; x++)
        if (shot.at(x, 4) != 0)
            return false;
    for (int x = 0; x < 640; x++)
        if (shot.at(x, 470) != 0)
            return true;
    return false;
}

// Where a run is taken before it is stopped.
enum screen_kind { AT_START, AT_INTRO, AT_MENU, AT_CREDITS, AT_INSTRUCTIONS, AT_GAME, AT_SLIDE_OUT, AT_END_CREDITS };
static const char *SCREEN_NAMES[] = { "start_up", "intro", "menu", "credits", "instructions", "game", "slide_out",
                                      "credits_after_a_game" };

class Ending : public program_test {
protected:

    screenshot shot() { return take_screenshot(x); }

    bool wait_page(BITMAP *page, double seconds)
    {
        return wait_until([&] { return count_mismatches(shot(), page) == 0; }, seconds);
    }

    bool wait_menu(int selection, double seconds)
    {
        return wait_until([&] { return menu_selection_shown(shot()) == selection; }, seconds);
    }

    // Starts a fresh run and brings it to the screen, proven by a picture.
    void reach(screen_kind where)
    {
        if (run.pid > 0) {
            kill_program(run);
            remove_run_files(run);
        }
        run = program_run();
        start_program(run, &x, program_config());
        ASSERT_TRUE(wait_until([&] { return find_game_window(x) != 0; }, 15)) << program_stderr(run);
        xdotool(x, { "mousemove", "320", "240" });
        if (where == AT_START)
            return;
        if (where == AT_INTRO) {
            ASSERT_TRUE(wait_page(intro_page(), 10)) << "no intro picture";
            return;
        }
        ASSERT_TRUE(wait_menu(1, 25)) << "no menu";
        if (where == AT_MENU)
            return;
        if (where == AT_CREDITS || where == AT_INSTRUCTIONS) {
            int item = where == AT_CREDITS ? 3 : 4;
            for (int s = 2; s <= item; s++) {
                press_key(x, "Down");
                ASSERT_TRUE(wait_menu(s, 3)) << "the selection did not reach item " << s;
            }
            ASSERT_TRUE(confirm_menu(x)) << "Enter did not leave the menu";
            ASSERT_TRUE(wait_page(where == AT_CREDITS ? credits_page() : instructions_page(), 10))
                << "no information screen";
            return;
        }
        ASSERT_TRUE(confirm_menu(x)) << "Enter did not leave the menu";
        ASSERT_TRUE(wait_for_frame_loop(x));
        if (where == AT_GAME)
            return;
        // Esc is held until the slide-out shows: a game held back for longer
        // than a short press by a loaded machine would miss it. Keys that
        // repeat meanwhile are dropped when the slide-out ends.
        key_down(x, "Escape");
        bool slid = wait_until([&] { return sliding_out(shot()); }, 10, 20);
        key_up(x, "Escape");
        ASSERT_TRUE(slid) << "no slide-out";
        if (where == AT_SLIDE_OUT)
            return;
        ASSERT_TRUE(wait_page(credits_page(), 15)) << "no credits after the game";
    }

    // Sends the signal and checks the way the program ended.
    void expect_ends_on(int signal_number, const std::string &what, double &slowest)
    {
        double sent = now_seconds();
        ASSERT_EQ(kill(run.pid, signal_number), 0);
        bool ended = wait_program(run, END_WITHIN + 7);
        double took = now_seconds() - sent;
        slowest = std::max(slowest, took);
        ASSERT_TRUE(ended) << what << ": still running (hung)";
        EXPECT_TRUE(exited_with(run, 128 + signal_number)) << what << ": " << describe_status(run);
        EXPECT_FALSE(WIFSIGNALED(run.status) && WCOREDUMP(run.status)) << what << ": core dumped";
        EXPECT_LT(took, END_WITHIN) << what << ": ended only after " << took << " s";
        std::string err = program_stderr(run);
        EXPECT_EQ(err.find("Shutting down Allegro"), std::string::npos) << what << ": " << err;
        EXPECT_EQ(program_stdout(run), "") << what;
    }

    // Kills the test's X server under the running program and checks that
    // it says so in one line and ends with status 1.
    void expect_lost_display_ends_cleanly(const std::string &what)
    {
        // This process's own connection dies with the server: leave it.
        x.conn = nullptr;
        kill(x.pid, SIGKILL);
        waitpid(x.pid, nullptr, 0);
        x.pid = -1;
        ASSERT_TRUE(wait_program(run, 10)) << what << ": still running (hung)";
        EXPECT_TRUE(exited_with(run, 1)) << what << ": " << describe_status(run);
        EXPECT_EQ(program_stderr(run), "zentova: the connection to the display was lost\n") << what;
    }

    void lose_display_repeatedly(screen_kind where, const char *screen_name)
    {
        for (int i = 0; i < LOST_DISPLAY_RUNS; i++) {
            if (i > 0) {
                remove_run_files(run);
                run = program_run();
                ASSERT_TRUE(start_x_server(x)) << "cannot start Xvfb";
            }
            reach(where);
            if (HasFatalFailure())
                return;
            usleep(200000 * i);
            expect_lost_display_ends_cleanly(std::string("display lost in the ") + screen_name + ", run " +
                                              std::to_string(i + 1));
            if (HasFailure())
                return;
        }
    }
};

// Every screen against each signal that ends the game (SIGQUIT, which the
// game handles the same way, included), ROUNDS fresh runs each; the signal
// comes 0, 150, 300 ms after the screen was proven, so it meets the program
// at different points of its waits.
class EndingOnSignal : public Ending, public ::testing::WithParamInterface<std::tuple<screen_kind, int>> {};

TEST_P(EndingOnSignal, EndsInOrderWithStatus128PlusTheSignal)
{
    screen_kind where = std::get<0>(GetParam());
    int signal_number = std::get<1>(GetParam());
    double slowest = 0;
    for (int round = 0; round < ROUNDS; round++) {
        std::string what = std::string(strsignal(signal_number)) + " on " + SCREEN_NAMES[where] + ", round " +
                           std::to_string(round + 1);
        reach(where);
        if (HasFatalFailure())
            return;
        usleep(150000 * round);
        expect_ends_on(signal_number, what, slowest);
        if (HasFailure())
            return;
    }
    printf("%s on %s: %d runs, slowest end %.3f s after the signal\n", strsignal(signal_number),
           SCREEN_NAMES[where], ROUNDS, slowest);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, EndingOnSignal,
                         ::testing::Combine(::testing::Values(AT_START, AT_INTRO, AT_MENU, AT_CREDITS,
                                                              AT_INSTRUCTIONS, AT_GAME, AT_SLIDE_OUT,
                                                              AT_END_CREDITS),
                                            ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT)),
                         [](const ::testing::TestParamInfo<std::tuple<screen_kind, int>> &info) {
                             return std::string(SCREEN_NAMES[std::get<0>(info.param)]) + "_" +
                                    sigabbrev_np(std::get<1>(info.param));
                         });

TEST_F(Ending, LostDisplayInTheMenu) { lose_display_repeatedly(AT_MENU, "menu"); }
TEST_F(Ending, LostDisplayInAGame) { lose_display_repeatedly(AT_GAME, "game"); }
