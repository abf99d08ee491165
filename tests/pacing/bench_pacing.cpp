// Runs the game's own frame loop for a while on the real platform layer and
// prints the frame rate, the frame intervals and the CPU share it took.
//
//   cd build && sh ../tools/with-display.sh ./bench_pacing [seconds]
//
// Windowed, silent; reads data.dat from the working directory.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <vector>

#include "common/platform.h"
#include "game/game_loop.h"
#include "shell/globals.h"

static double now_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static double cpu_s()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec
         + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 20.0;
    if (allegro_init() != 0) {
        fprintf(stderr, "bench_pacing: no display\n");
        return 1;
    }
    install_keyboard();
    install_timer();
    set_color_depth(8);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) {
        fprintf(stderr, "bench_pacing: %s\n", allegro_error);
        return 1;
    }
    install_sound(DIGI_NONE, MIDI_NONE, "");
    game_data = load_datafile("data.dat");
    if (!game_data) {
        fprintf(stderr, "bench_pacing: no data.dat here\n");
        return 1;
    }
    back_buffer = create_bitmap_ex(8, 640, 480);
    background = create_bitmap_ex(8, 640, 480);
    background_save = create_bitmap_ex(8, 640, 480);
    platform_init_window("Zentova pacing");

    game_state game;
    begin_game(game);

    std::vector<double> ends;
    double start = now_s(), cpu_start = cpu_s();
    while (now_s() - start < seconds && game.running) {
        run_game_frame(game);
        ends.push_back(now_s());
    }
    double elapsed = now_s() - start, cpu = cpu_s() - cpu_start;

    std::vector<double> gaps;
    for (size_t i = 1; i < ends.size(); i++)
        gaps.push_back((ends[i] - ends[i - 1]) * 1000.0);
    std::sort(gaps.begin(), gaps.end());
    auto pct = [&](double p) { return gaps[(size_t)(p * (gaps.size() - 1))]; };
    printf("frames %zu in %.2f s: %.3f Hz\n", ends.size(), elapsed,
           (ends.size() - 1) / (ends.back() - ends.front()));
    printf("interval ms: p50 %.3f  p99 %.3f  max %.3f  min %.3f\n",
           pct(0.5), pct(0.99), gaps.back(), gaps.front());
    printf("drift vs 60 Hz: %+.1f ms\n",
           ((ends.back() - ends.front()) - (ends.size() - 1) / 60.0) * 1000.0);
    printf("cpu: %.2f s of %.2f s = %.1f %% of a core\n", cpu, elapsed, 100.0 * cpu / elapsed);
    return 0;
}
END_OF_MAIN()
