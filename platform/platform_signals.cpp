// The ending signals and the start-up's watch on the display.
//
// One thread of the game's own waits for the ending signals; every other
// thread, the library's among them, keeps them blocked from the first line
// of main on. So a signal is never lost in a thread that cannot act on it,
// the library's own handlers (which print and shut it down from inside the
// handler) never run, and the main thread is never deaf:
// - until the game's screen is set, a signal ends the process at once with
//   128 + its number: nothing has been shown yet, and the system releases
//   the display connection and the sound device itself;
// - afterwards it is noted, and the next wait of the platform reports it,
//   so the game ends in order between two pictures; should that orderly end
//   not come within a moment (something stalled), the process ends anyway.
// The same thread watches the start-up: a display that has not answered
// within DISPLAY_WAIT_SECONDS is named in one line and the game ends with
// status 1.
#include "platform/platform_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

static const int ENDING_SIGNALS[] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT };

static const int DISPLAY_WAIT_SECONDS = 10;
// From a signal noted to the end of the process, at the latest.
static const int64_t ORDERLY_END_NS = 800000000;
// How often the watch looks at the clock while no signal comes.
static const long WATCH_STEP_NS = 100000000;
// The main thread counts as waiting when it used less CPU than this in the
// last watch step; a start-up that is only slow (a loaded machine, a
// checking tool such as valgrind) keeps working and is not cut off.
static const int64_t WAITING_CPU_NS = 5000000;

static volatile sig_atomic_t ending_signal = 0;
static std::atomic<bool> screen_is_set(false);
static sigset_t ending_set;
static clockid_t main_cpu_clock;

static int64_t clock_ns(clockid_t clock)
{
    timespec ts;
    if (clock_gettime(clock, &ts) != 0)
        return 0;
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// Writes one line on standard error without the C library's buffers.
static void say(const char *text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t put = write(2, text, length);
        if (put <= 0)
            return;
        text += put;
        length -= (size_t)put;
    }
}

static void say_display_did_not_answer()
{
    const char *display = getenv("DISPLAY");
    char text[512];
    snprintf(text, sizeof text, "zentova: the display %s did not answer within %d s\n",
             display && display[0] ? display : "(DISPLAY is not set)", DISPLAY_WAIT_SECONDS);
    say(text);
}

static void *watch_signals(void *)
{
    int64_t started = clock_ns(CLOCK_MONOTONIC);
    int64_t noted_at = 0;
    int64_t last_cpu = clock_ns(main_cpu_clock);
    timespec step = { 0, WATCH_STEP_NS };
    for (;;) {
        siginfo_t info;
        int got = sigtimedwait(&ending_set, &info, &step);
        int64_t now = clock_ns(CLOCK_MONOTONIC);
        if (got > 0) {
            if (!screen_is_set)
                _exit(128 + got);
            if (!ending_signal) {
                ending_signal = got;
                noted_at = now;
            }
        }
        if (ending_signal && now - noted_at > ORDERLY_END_NS)
            _exit(128 + ending_signal);
        if (!screen_is_set) {
            int64_t cpu = clock_ns(main_cpu_clock);
            bool waiting = cpu - last_cpu < WAITING_CPU_NS;
            last_cpu = cpu;
            if (waiting && now - started > (int64_t)DISPLAY_WAIT_SECONDS * 1000000000) {
                say_display_did_not_answer();
                _exit(1);
            }
        }
    }
    return nullptr;
}

int platform_hold_signals()
{
    sigemptyset(&ending_set);
    for (int s : ENDING_SIGNALS)
        sigaddset(&ending_set, s);
    pthread_sigmask(SIG_BLOCK, &ending_set, nullptr);
    // A write to a display or a pipe that went away fails instead of ending
    // the process; a write past the file-size limit fails with EFBIG.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    if (pthread_getcpuclockid(pthread_self(), &main_cpu_clock) != 0)
        main_cpu_clock = CLOCK_PROCESS_CPUTIME_ID;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int error = pthread_create(&thread, &attr, watch_signals, nullptr);
    pthread_attr_destroy(&attr);
    return error;
}

void platform_catch_signals()
{
    screen_is_set = true;
}

int platform_signal_noted()
{
    return ending_signal;
}
