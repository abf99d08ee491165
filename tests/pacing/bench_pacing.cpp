// Pacing benchmark: one loop of frames on the real platform layer, started
// with the program's own start-up (library, screen, sound, data.dat, work
// bitmaps), measured from the loop's side. Prints "fig KEY VALUE" lines and
// marks its measured stretch with "@start NS AREA" / "@end NS FRAMES" lines
// for damage_watch, which measures the same stretch from the X server.
//
//   cd build && bench_pacing MODE [seconds]
//
// MODE:
//   game     the game's own frame loop, a seeking player at the keys
//   stalled  the same, its thread held up for 100 ms every 500 ms (not in
//            the last second), as a machine under load does
//   vsync    the same two rectangles, paced by one library vsync() a frame
//   sleeper  the same two rectangles, paced by a bare absolute-deadline sleep
//   flush    as sleeper, and each frame sent to the X server at once
//   platform the same two rectangles drawn into the game's picture and
//            presented by the platform's frame wait, as the game's are
//   idle     the same window, and nothing but one long sleep (the floor)
//   menu     the main menu's loop (measured after its fade-in)
//   fade     one speed-1 fade in and one fade out of the intro picture
#include <allegro.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/data_index.h"
#include "common/globals.h"
#include "game/board.h"
#include "game/game_loop.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "seeking_player.h"
#include "shell/startup.h"

static const double PERIOD_S = 1.0 / 60.0;
// The two rectangles the game's frame changes, the board and the score
// panel, widened to the whole cells in which the platform compares and
// presents the picture.
static const int FRAME_RECTS[2][4] = { { 240, 80, 160, 320 }, { 48, 112, 144, 80 } };

// The pixels of one frame's two rectangles on the display, at its scale.
static long frame_area()
{
    long s = platform_display_scale();
    return (160L * 320 + 144 * 80) * s * s;
}

static int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static double seconds_of(const timeval &tv)
{
    return tv.tv_sec + tv.tv_usec / 1e6;
}

// Resident memory of this process in kB (VmRSS).
static long resident_kb()
{
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

// The measured stretch: clocks, CPU and switches at its start.
static int64_t stretch_start;
static rusage stretch_self;
static long stretch_rss, stretch_main_wakeups;

// Voluntary context switches of the main thread: the times it slept and
// woke again. Read from /proc so that any thread may ask.
static long main_thread_wakeups()
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/status", (int)getpid());
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long n = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1)
            break;
    fclose(f);
    return n;
}

static void begin_stretch(long frame_area)
{
    stretch_rss = resident_kb();
    getrusage(RUSAGE_SELF, &stretch_self);
    stretch_main_wakeups = main_thread_wakeups();
    stretch_start = now_ns();
    printf("@start %lld %ld\n", (long long)stretch_start, frame_area);
    fflush(stdout);
}

// Ends the stretch and prints its figures; ends holds the time of every
// frame's end (empty for the idle floor).
static void end_stretch(const std::vector<int64_t> &ends)
{
    int64_t stop = now_ns();
    rusage self;
    getrusage(RUSAGE_SELF, &self);
    long wakeups = main_thread_wakeups() - stretch_main_wakeups;
    printf("@end %lld %zu\n", (long long)stop, ends.size());
    double wall = (stop - stretch_start) / 1e9;
    double cpu = seconds_of(self.ru_utime) + seconds_of(self.ru_stime)
               - seconds_of(stretch_self.ru_utime) - seconds_of(stretch_self.ru_stime);
    long switches = (self.ru_nvcsw + self.ru_nivcsw) - (stretch_self.ru_nvcsw + stretch_self.ru_nivcsw);
    printf("fig seconds %.2f\n", wall);
    printf("fig cpu_pct %.2f\n", 100.0 * cpu / wall);
    printf("fig rss_start_kb %ld\n", stretch_rss);
    printf("fig rss_end_kb %ld\n", resident_kb());
    if (ends.size() < 2) {
        printf("fig switches_per_s %.1f\n", switches / wall);
        printf("fig main_wakeups_per_s %.1f\n", wakeups / wall);
        fflush(stdout);
        return;
    }
    size_t n = ends.size();
    std::vector<double> gaps;
    int late = 0, catch_up = 0;
    for (size_t i = 1; i < n; i++) {
        double g = (ends[i] - ends[i - 1]) / 1e9;
        gaps.push_back(g * 1e3);
        late += g > 1.5 * PERIOD_S;
        catch_up += g < 0.5 * PERIOD_S;
    }
    std::sort(gaps.begin(), gaps.end());
    auto pct = [&](double p) { return gaps[(size_t)std::lround(p * (gaps.size() - 1))]; };
    double span = (ends[n - 1] - ends[0]) / 1e9;
    printf("fig frames %zu\n", n);
    printf("fig fps %.3f\n", (n - 1) / span);
    printf("fig interval_p50_ms %.3f\n", pct(0.5));
    printf("fig interval_p99_ms %.3f\n", pct(0.99));
    printf("fig interval_max_ms %.3f\n", gaps.back());
    printf("fig drift_ms_per_min %.2f\n", (span - (n - 1) * PERIOD_S) * 1e3 / (span / 60.0));
    printf("fig late_frames %d\n", late);
    printf("fig catch_up_frames %d\n", catch_up);
    printf("fig switches_per_frame %.2f\n", (double)switches / n);
    printf("fig main_wakeups_per_frame %.2f\n", (double)wakeups / n);
    fflush(stdout);
}

// The program's own start-up, as main() runs it.
static void start_like_the_game()
{
    start_game();
}

// The game's frame loop with the seeking player, after the game's set-up;
// with stalls, held up now and then as a loaded machine holds it up.
static void run_game(double seconds, bool stalls = false)
{
    game_state game;
    begin_game(game);
    std::vector<int64_t> ends;
    ends.reserve((size_t)(seconds * 70));
    // The platform presents only the cells that changed, so a frame's area
    // varies: the deliveries are counted one by one (area 0).
    begin_stretch(0);
    int64_t stop = stretch_start + (int64_t)(seconds * 1e9);
    int64_t next_stall = stretch_start + 500000000;
    while (now_ns() < stop && game.running) {
        if (stalls && now_ns() >= next_stall && now_ns() < stop - 1000000000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            next_stall += 500000000;
        }
        seeking_player_keys(game);
        run_game_frame(game);
        ends.push_back(now_ns());
    }
    end_stretch(ends);
    if (!game.running)
        printf("fig game_ended_early 1\n");
}

// Draws the two rectangles of a frame, every pixel of them changed from
// the frame before, with a moving bar in the board.
static void draw_two_rectangles(int frame)
{
    for (const int *r : FRAME_RECTS)
        rectfill(back_buffer, r[0], r[1], r[0] + r[2] - 1, r[1] + r[3] - 1, frame % 2 ? 0 : 8);
    int y = BOARD_Y + frame % (BOARD_H - 4);
    rectfill(back_buffer, BOARD_X, y, BOARD_X + BOARD_W - 1, y + 3, 15);
}

// Sleeps to the absolute deadline at ns.
static void sleep_to(int64_t ns)
{
    timespec ts = { (time_t)(ns / 1000000000), (long)(ns % 1000000000) };
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

// The anchors: the game's two rectangles, paced by the library's vsync()
// or by deadlines t0 + n / 60 s, optionally flushed to the server at once.
static void run_anchor(const char *mode, double seconds)
{
    bool by_vsync = !strcmp(mode, "vsync");
    bool flush = !strcmp(mode, "flush");
    bool by_platform = !strcmp(mode, "platform");
    platform_set_palette(data_palette());
    clear_to_color(back_buffer, 7);
    blit(back_buffer, screen, 0, 0, 0, 0, screen_w, screen_h);
    platform_rest(100);     // let that picture reach the server before measuring
    std::vector<int64_t> ends;
    ends.reserve((size_t)(seconds * 80));
    begin_stretch(frame_area());
    platform_start_frames();
    int64_t stop = stretch_start + (int64_t)(seconds * 1e9);
    for (int frame = 1; now_ns() < stop; frame++) {
        draw_two_rectangles(frame);
        if (by_platform) {
            for (const int *r : FRAME_RECTS)
                blit(back_buffer, screen, r[0], r[1], r[0], r[1], r[2], r[3]);
            platform_wait_frame();
        } else {
            if (by_vsync)
                vsync();
            else
                sleep_to(stretch_start + (int64_t)frame * 1000000000 / 60);
            platform_show_now(back_buffer, FRAME_RECTS, 2, flush);
        }
        ends.push_back(now_ns());
    }
    end_stretch(ends);
}

// The floor: the same window and library, asleep.
static void run_idle(double seconds)
{
    std::vector<int64_t> none;
    begin_stretch(0);
    sleep_to(stretch_start + (int64_t)(seconds * 1e9));
    end_stretch(none);
}

// The main menu as the game runs it. run_menu() only returns through a
// menu item, so a watcher thread measures the loop from after the fade-in
// (1.83 s, then a 50 ms rest) for the given seconds and ends the process.
static void run_menu_loop(double seconds)
{
    std::thread watcher([seconds]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        begin_stretch(0);   // only the changed cells are sent: counted one by one
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        std::vector<int64_t> none;
        end_stretch(none);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        _exit(0);
    });
    run_menu();
}

// A speed-1 fade in and out of the intro picture, as the intro runs them,
// against the library's 128 steps of its 70 Hz counter.
static void run_fades()
{
    platform_set_palette(data_palette());
    platform_fade_out(64);
    draw_sprite(screen, data_bitmap(DAT_SPLASH), 0, 0);
    platform_rest(100);     // let that picture reach the server before measuring
    std::vector<int64_t> none;
    int64_t t0 = now_ns();
    begin_stretch((long)screen_w * screen_h);
    platform_fade_in(data_palette(), 1);
    int64_t t1 = now_ns();
    end_stretch(none);
    printf("fig fade_in_s %.3f\n", (t1 - t0) / 1e9);
    int64_t t2 = now_ns();
    platform_fade_out(1);
    printf("fig fade_out_s %.3f\n", (now_ns() - t2) / 1e9);
    printf("fig library_fade_s %.3f\n", 128.0 / 70.0);
}

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "game";
    double seconds = argc > 2 ? atof(argv[2]) : 20.0;
    start_like_the_game();
    if (!strcmp(mode, "game"))
        run_game(seconds);
    else if (!strcmp(mode, "stalled"))
        run_game(seconds, true);
    else if (!strcmp(mode, "vsync") || !strcmp(mode, "sleeper") || !strcmp(mode, "flush") ||
             !strcmp(mode, "platform"))
        run_anchor(mode, seconds);
    else if (!strcmp(mode, "idle"))
        run_idle(seconds);
    else if (!strcmp(mode, "menu"))
        run_menu_loop(seconds);
    else if (!strcmp(mode, "fade"))
        run_fades();
    else {
        fprintf(stderr, "bench_pacing: unknown mode %s\n", mode);
        return 2;
    }
    fflush(stdout);
    // Closing the window repaints the screen: keep that out of the stretch.
    rest(100);
    return 0;
}
END_OF_MAIN()
