// The arithmetic of the steady frame clock, apart from any real waiting.
#pragma once

#include <cstdint>

// Nanoseconds in a second.
const int64_t FRAME_CLOCK_NSEC = 1000000000;

// Frames later than this many periods restart the clock instead of being
// caught up.
const int FRAME_CLOCK_MAX_LATE_PERIODS = 4;

// Monotonic time (ns) at which frame n of a clock of hz frames per second
// that started at start_ns is due. Exact at every whole second, so the
// clock never drifts.
int64_t frame_deadline(int64_t start_ns, int64_t frame, int hz);

// True when the time now_ns is so far past a frame's deadline that the
// clock should restart rather than rush through the missed frames.
bool frame_clock_should_restart(int64_t now_ns, int64_t deadline_ns, int hz);
