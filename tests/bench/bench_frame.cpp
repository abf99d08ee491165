// Runs N frames of the game (default 100000) with a fixed key pattern and
// prints frames per second and the time of one frame.
//
//   bench_frame [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "game_fixture.h"

int main(int argc, char **argv)
{
    long frames = argc > 1 ? strtol(argv[1], nullptr, 10) : 100000;
    start_test_program();
    game_state game;
    begin_game(game);
    game.level = 19;   // a busy board: a new ball every 10 frames

    static const int pattern[] = { KEY_RIGHT, KEY_UP, KEY_SPACE, KEY_LEFT, KEY_DOWN, 0, 0, 0 };
    auto start = std::chrono::steady_clock::now();
    long games = 1;
    for (long f = 0; f < frames; f++) {
        release_game_keys();
        int k = pattern[(f / 25) % 8];
        if (k)
            key[k] = 1;
        run_game_frame(game);
        if (!game.running) {
            begin_game(game);
            game.level = 19;
            games++;
        }
        if (null_played.size() > 100000)
            null_played.clear();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("bench_frame: %ld frames (%ld games) in %.3f s: %.0f frames/s, %.2f us per frame\n",
           frames, games, seconds, frames / seconds, seconds * 1e6 / frames);
    return 0;
}
