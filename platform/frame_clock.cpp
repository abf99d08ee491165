// The arithmetic of the steady frame clock.
#include "platform/frame_clock.h"

// Deadline of frame n: start + n / hz seconds, rounded down to the ns.
int64_t frame_deadline(int64_t start_ns, int64_t frame, int hz)
{
    return start_ns + frame * FRAME_CLOCK_NSEC / hz;
}

// More than a few periods late: restart.
bool frame_clock_should_restart(int64_t now_ns, int64_t deadline_ns, int hz)
{
    return now_ns - deadline_ns > FRAME_CLOCK_MAX_LATE_PERIODS * FRAME_CLOCK_NSEC / hz;
}

// Further behind than catching up is worth: restart.
bool frame_clock_lost(int64_t now_ns, int64_t deadline_ns, int hz)
{
    return now_ns - deadline_ns > FRAME_CLOCK_MAX_CATCH_UP_PERIODS * FRAME_CLOCK_NSEC / hz;
}
