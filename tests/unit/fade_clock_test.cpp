#include <gtest/gtest.h>

#include <vector>

#include "platform/fade_clock.h"

namespace {

// A fade's steps the way the platform walks them: each step shown at its
// tick, then a sleep to the next tick that changes it, until the last.
struct fade_walk {
    std::vector<int> ticks, steps;   // where each palette was set, and its step
    int end_tick;                    // the tick the fade ends on
};

fade_walk walk_fade(int speed)
{
    fade_walk w;
    int tick = 0;
    for (int guard = 0; guard < 1000; guard++) {
        int step = fade_step_at(tick, speed);
        if (step >= FADE_STEPS)
            break;
        w.ticks.push_back(tick);
        w.steps.push_back(step);
        tick = fade_next_change(tick, speed);
    }
    w.end_tick = tick;
    return w;
}

} // namespace

// A fade lasts 128 / speed ticks of the 70 Hz clock, rounded up (speed 1
// about 1.83 s), sets each step it reaches once, in order, and never sets
// the same palette twice.
TEST(FadeClock, LastsAHundredAndTwentyEightTicksOverTheSpeed)
{
    const struct {
        int speed;
        int end_tick;       // ticks of 1/70 s
        size_t palettes;    // palettes set on the way
    } cases[] = {
        { 1, 128, 64 }, { 2, 64, 64 }, { 3, 43, 43 }, { 5, 26, 26 }, { 16, 8, 8 }, { 32, 4, 4 }, { 63, 3, 3 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        fade_walk w = walk_fade(c.speed);
        EXPECT_EQ(w.end_tick, c.end_tick);
        EXPECT_EQ(w.steps.size(), c.palettes);
        ASSERT_FALSE(w.steps.empty());
        EXPECT_EQ(w.steps.front(), 0) << "a fade starts from its first palette";
        for (size_t i = 1; i < w.steps.size(); i++)
            EXPECT_GT(w.steps[i], w.steps[i - 1]) << "tick " << w.ticks[i];
    }
}

// At speed 1 the step moves every second tick, at speed 3 by one or two
// steps a tick.
TEST(FadeClock, StepsAtTheirTicks)
{
    fade_walk slow = walk_fade(1);
    ASSERT_EQ(slow.steps.size(), 64u);
    for (int k = 0; k < 64; k++) {
        EXPECT_EQ(slow.ticks[k], 2 * k);
        EXPECT_EQ(slow.steps[k], k);
    }
    fade_walk three = walk_fade(3);
    const std::vector<int> first_steps = { 0, 1, 3, 4, 6, 7, 9 };
    ASSERT_GE(three.steps.size(), first_steps.size());
    EXPECT_EQ(std::vector<int>(three.steps.begin(), three.steps.begin() + 7), first_steps);
    EXPECT_EQ(three.ticks[6], 6);
}
