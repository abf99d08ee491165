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

// A clock that runs late under load catches up, frame by frame with no
// sleep, up to this many periods; later than that (the machine stopped)
// it starts again.
const int FRAME_CLOCK_MAX_CATCH_UP_PERIODS = 30;

// True when the time now_ns is so far past a frame's deadline that even a
// clock that catches up should start again.
bool frame_clock_lost(int64_t now_ns, int64_t deadline_ns, int hz);
