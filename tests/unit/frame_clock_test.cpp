#include <gtest/gtest.h>

#include "platform/frame_clock.h"

// Deadlines are start + n/60 s from one start, never sums of rounded
// periods: whole seconds land exactly, so a long run does not drift.
TEST(FrameClock, DeadlinesFollowTheStartWithoutDrift)
{
    const int64_t start = 5 * FRAME_CLOCK_NSEC + 123;
    const struct {
        int64_t frame;
        int64_t after_start;
    } cases[] = {
        { 0, 0 },
        { 1, 16666666 },
        { 2, 33333333 },
        { 3, 50000000 },
        { 60, FRAME_CLOCK_NSEC },
        { 3600, 60 * FRAME_CLOCK_NSEC },
        { 60 * 60 * 60 * 24, 24 * 3600 * FRAME_CLOCK_NSEC },   // a day of frames
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame_deadline(start, c.frame, 60), start + c.after_start) << "frame " << c.frame;
}

// Up to four periods late the missed frames are still run; past that the
// clock starts again.
TEST(FrameClock, RestartsOnlyWhenMoreThanFourPeriodsLate)
{
    const int64_t deadline = 1000 * FRAME_CLOCK_NSEC;
    const int64_t period = FRAME_CLOCK_NSEC / 60;
    const int64_t four_periods = 4 * FRAME_CLOCK_NSEC / 60;
    const struct {
        int64_t now;
        bool restart;
    } cases[] = {
        { deadline - period, false },        // early: the clock sleeps
        { deadline, false },
        { deadline + period, false },
        { deadline + four_periods, false },
        { deadline + four_periods + 1, true },
        { deadline + 60 * period, true },   // a second away (a fade, a rest)
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame_clock_should_restart(c.now, deadline, 60), c.restart) << c.now - deadline << " ns late";
}

// Under load the clock catches up instead: only half a second away from it
// (a stopped machine) starts it again.
TEST(FrameClock, CatchesUpToHalfASecond)
{
    const int64_t deadline = 1000 * FRAME_CLOCK_NSEC;
    const int64_t period = FRAME_CLOCK_NSEC / 60;
    const struct {
        int64_t now;
        bool lost;
    } cases[] = {
        { deadline, false },
        { deadline + 5 * period, false },
        { deadline + FRAME_CLOCK_NSEC / 2, false },
        { deadline + FRAME_CLOCK_NSEC / 2 + 1, true },
        { deadline + 60 * period, true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame_clock_lost(c.now, deadline, 60), c.lost) << c.now - deadline << " ns late";
}
