// Ending the program at every wait: the test platform reports a close
// request or an ending signal at one wait of a run through every screen,
// and the run, forked off as a death test, must end right there, between
// two pictures, through the game's own way out, with the status and the
// text of that request.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "game_fixture.h"
#include "platform/ending.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace {

// A wait of the tour and the screen it belongs to.
struct tour_wait {
    const char *screen;
    null_wait wait;
};

const null_wait FRAME = { NULL_WAIT_FRAME, 0 };

void add(std::vector<tour_wait> &tour, const char *screen, std::vector<null_wait> waits)
{
    for (const null_wait &w : waits)
        tour.push_back({ screen, w });
}

void add_frames(std::vector<tour_wait> &tour, const char *screen, int n)
{
    add(tour, screen, std::vector<null_wait>(n, FRAME));
}

// The keys of the tour: the credits (item 3), the instructions (item 4),
// then a game (item 1) with a pause from its 3rd to its 6th frame and Esc
// in its 8th, its slide-out and the credits after it. Frames are counted
// from the first menu frame on.
std::vector<null_key_event> tour_keys()
{
    auto typed = [](int frame, int scancode) { return null_key_event{ frame, NULL_KEY_TYPED, scancode << 8 }; };
    return {
        typed(0, KEY_DOWN), typed(0, KEY_DOWN), { 3, NULL_KEY_DOWN, KEY_ENTER },
        { 4, NULL_KEY_UP, KEY_ENTER }, typed(4, KEY_DOWN), typed(4, KEY_DOWN), typed(4, KEY_DOWN),
        { 7, NULL_KEY_DOWN, KEY_ENTER },
        typed(11, KEY_P), typed(14, KEY_P), { 16, NULL_KEY_DOWN, KEY_ESC },
    };
}

// Every wait of the tour, in order, with its screen.
std::vector<tour_wait> tour_waits()
{
    const std::vector<null_wait> menu_screen = { { NULL_FADE_OUT, 64 }, { NULL_FADE_IN, 1 }, { NULL_REST, 50 } };
    const std::vector<null_wait> info_screen = {
        { NULL_FADE_OUT, 1 }, { NULL_FADE_IN, 1 }, { NULL_WAIT_KEY, 0 }, { NULL_FADE_OUT, 1 }
    };
    std::vector<tour_wait> tour;
    add(tour, "intro", { { NULL_REST, 250 }, { NULL_FADE_OUT, 64 }, { NULL_FADE_IN, 1 }, { NULL_REST, 4000 },
                         { NULL_FADE_OUT, 1 }, { NULL_FADE_IN, 64 }, { NULL_REST, 100 } });
    add(tour, "menu fades", menu_screen);
    add_frames(tour, "menu", 3);
    add(tour, "credits", info_screen);
    add(tour, "menu fades", menu_screen);
    add_frames(tour, "menu", 4);
    add(tour, "instructions", info_screen);
    add(tour, "menu fades", menu_screen);
    add_frames(tour, "menu", 1);
    add(tour, "game fades", { { NULL_FADE_OUT, 64 }, { NULL_FADE_IN, 1 } });
    add(tour, "start text", std::vector<null_wait>(12, { NULL_REST, 250 }));
    add_frames(tour, "game", 3);
    add_frames(tour, "pause", 3);
    add_frames(tour, "game", 2);
    add_frames(tour, "slide-out", 241);
    add(tour, "credits after the game", info_screen);
    return tour;
}

// The build's own data.dat: the way out releases the game data, which
// only a loaded data file can take.
DATAFILE *built_data()
{
    static DATAFILE *data = nullptr;
    if (!data) {
        setup_test_game();
        data = load_datafile(ZENTOVA_BUILD_DIR "/data.dat");
    }
    return data;
}

// The program from the intro on, as main runs it after start-up.
void run_program()
{
    show_intro();
    run_menu();
    release_everything();
    exit(0);
}

// What the forked run reports as it exits: the waits it noted, whether the
// screen still shows what it showed at the ending wait, and what it wrote
// on standard output (sent to a file).
BITMAP *shown_screen;
std::string stdout_file;

void report_ending()
{
    fflush(stdout);
    std::vector<unsigned char> now;
    for (int y = 0; y < shown_screen->h; y++)
        now.insert(now.end(), shown_screen->line[y], shown_screen->line[y] + shown_screen->w);
    std::string out;
    if (FILE *f = fopen(stdout_file.c_str(), "rb")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        fclose(f);
    }
    const char *text = out.empty() ? "nothing"
        : out.rfind("\n\r Sugest", 0) == 0 && out.size() > 12 && out.substr(out.size() - 12) == " by EZT \n\r\n\r"
        ? "the farewell" : "something else";
    fprintf(stderr, "waits %zu, the last one of kind %d; screen %s; standard output: %s\n", null_waits.size(),
            null_waits.empty() ? -1 : null_waits.back().kind,
            !null_end_screen.empty() && now == null_end_screen ? "as at that wait" : "changed after it", text);
}

// The start state of every run: test bitmaps, the build's data, the first
// random number, no key held.
void start_tour()
{
    start_test_program();
    game_data = built_data();
    key[KEY_ENTER] = 0;
    key[KEY_P] = 0;
    null_key_script = tour_keys();
}

struct end_request_case {
    const char *name;
    int request;
};

void PrintTo(const end_request_case &c, std::ostream *os)
{
    *os << c.name;
}

class EndRequest : public ::testing::TestWithParam<end_request_case> {
protected:
    void SetUp() override
    {
        ASSERT_NE(built_data(), nullptr) << "no data.dat in " ZENTOVA_BUILD_DIR;
        ::testing::FLAGS_gtest_death_test_style = "fast";
    }
    void TearDown() override
    {
        release_game_keys();
        key[KEY_ENTER] = 0;
        null_platform_reset();
    }
};

} // namespace

// The tour without an end request: it passes every screen with the waits
// listed, and ends as a game does.
TEST(EndingTour, PassesEveryScreenWithItsWaits)
{
    ASSERT_NE(built_data(), nullptr) << "no data.dat in " ZENTOVA_BUILD_DIR;
    start_tour();
    show_intro();
    run_menu();
    std::vector<null_wait> want;
    for (const tour_wait &w : tour_waits())
        want.push_back(w.wait);
    EXPECT_EQ(null_waits, want);
    EXPECT_FALSE(null_music_paused) << "the pause ended";
    release_game_keys();
    key[KEY_ENTER] = 0;
    null_platform_reset();
}

// At every wait of the tour, the request ends the program at that wait: no wait and no drawing on screen after
// it; a close request like the quit item (status 1, the farewell text), a
// signal quietly with status 128 + its number.
TEST_P(EndRequest, AtEveryKindOfWaitOnEveryScreen)
{
    const end_request_case &c = GetParam();
    const std::vector<tour_wait> tour = tour_waits();
    char path[] = "/tmp/zentova-ending-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    stdout_file = path;
    int status = c.request == END_CLOSE ? 1 : 128 + c.request;
    const char *text = c.request == END_CLOSE ? "the farewell" : "nothing";
    for (int at = 0; at < (int)tour.size(); at++) {
        SCOPED_TRACE(std::string(tour[at].screen) + ", wait " + std::to_string(at));
        char want[160];
        snprintf(want, sizeof want, "waits %d, the last one of kind %d; screen as at that wait; standard output: %s",
                 at + 1, tour[at].wait.kind, text);
        start_tour();
        null_end_at_wait = at;
        null_end_request = c.request;
        shown_screen = screen;
        EXPECT_EXIT({
            if (!freopen(path, "wb", stdout))
                abort();
            atexit(report_ending);
            run_program();
        }, ::testing::ExitedWithCode(status), want);
    }
    unlink(path);
}

INSTANTIATE_TEST_SUITE_P(Requests, EndRequest,
                         ::testing::Values(end_request_case{ "Close", END_CLOSE },
                                           end_request_case{ "SIGTERM", SIGTERM },
                                           end_request_case{ "SIGINT", SIGINT },
                                           end_request_case{ "SIGHUP", SIGHUP },
                                           end_request_case{ "SIGQUIT", SIGQUIT }),
                         [](const ::testing::TestParamInfo<end_request_case> &info) { return info.param.name; });
