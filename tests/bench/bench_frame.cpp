// Frame benchmark: the real frame function on the real data.dat, on the
// platform that never waits, with a board that plays. For each starting
// level 1 to 19 a seeking player makes matches for a while, then lets go
// until the board is full (or a cap is reached). Every frame is timed on
// its own; prints "fig KEY VALUE" lines: p50, p99 and max of one frame,
// and the cost against the number of balls on the board.
//
//   cd build && bench_frame [seeking frames per level]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game_fixture.h"
#include "seeking_player.h"
#include "shell/startup.h"

static const int QUIET_FRAME_CAP = 4000;
static const int BUCKET = 10;                   // balls per bucket
static const int BUCKETS = BOARD_COLS * BOARD_ROWS / BUCKET + 1;

struct frame_time {
    float us;
    int balls;
};

static double percentile(std::vector<float> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[(size_t)std::lround(p * (v.size() - 1))];
}

// Runs one frame of the game and notes its time and the balls it drew.
static void timed_frame(game_state &game, std::vector<frame_time> &times)
{
    int balls = count_board_balls();
    auto t0 = std::chrono::steady_clock::now();
    run_game_frame(game);
    auto t1 = std::chrono::steady_clock::now();
    times.push_back({ std::chrono::duration<float, std::micro>(t1 - t0).count(), balls });
    if (null_played.size() > 100000)
        null_played.clear();
}

int main(int argc, char **argv)
{
    int seeking_frames = argc > 1 ? atoi(argv[1]) : 2000;
    start_test_program();
    load_game_data();       // the real data.dat, checked as the game checks it

    std::vector<frame_time> times;
    times.reserve(19 * (seeking_frames + QUIET_FRAME_CAP));
    int full_boards = 0, highest_level = 0;
    long balls_cleared = 0;
    auto start = std::chrono::steady_clock::now();
    for (int level = 1; level <= 19; level++) {
        game_state game;
        begin_game(game);
        game.level = level;
        for (int f = 0; f < seeking_frames && game.running; f++) {
            seeking_player_keys(game);
            timed_frame(game, times);
        }
        seeking_player_release();
        for (int f = 0; f < QUIET_FRAME_CAP && game.running; f++)
            timed_frame(game, times);
        full_boards += !game.running;
        highest_level = std::max(highest_level, game.level);
        balls_cleared += game.balls_cleared;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<float> all;
    std::vector<float> by_balls[BUCKETS];
    for (const frame_time &t : times) {
        all.push_back(t.us);
        by_balls[t.balls / BUCKET].push_back(t.us);
    }
    double sum = 0;
    for (float us : all)
        sum += us;
    printf("fig frames %zu\n", times.size());
    printf("fig frames_per_s %.0f\n", times.size() / seconds);
    printf("fig balls_cleared %ld\n", balls_cleared);
    printf("fig games_ended_by_full_board %d\n", full_boards);
    printf("fig highest_level %d\n", highest_level);
    printf("fig frame_mean_us %.2f\n", sum / all.size());
    printf("fig frame_p50_us %.2f\n", percentile(all, 0.5));
    printf("fig frame_p99_us %.2f\n", percentile(all, 0.99));
    printf("fig frame_max_us %.2f\n", percentile(all, 1.0));
    for (int b = 0; b < BUCKETS; b++) {
        if (by_balls[b].empty())
            continue;
        double s = 0;
        for (float us : by_balls[b])
            s += us;
        printf("fig balls_%03d-%03d_frames %zu\n", b * BUCKET, b * BUCKET + BUCKET - 1, by_balls[b].size());
        printf("fig balls_%03d-%03d_mean_us %.2f\n", b * BUCKET, b * BUCKET + BUCKET - 1, s / by_balls[b].size());
        printf("fig balls_%03d-%03d_p99_us %.2f\n", b * BUCKET, b * BUCKET + BUCKET - 1, percentile(by_balls[b], 0.99));
    }
    return 0;
}
