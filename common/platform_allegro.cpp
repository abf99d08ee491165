// The platform layer of the real game: frame pacing, rests and palette
// fades on the monotonic clock, sound through the library, and the window's
// close button.
//
// The library's vsync() does not wait for a retrace under X11 (it follows a
// simulated 70 Hz counter sampled by a timer thread, so its rate depends on
// which timers happen to be installed). The game counts everything in
// frames, so frames are paced here against absolute deadlines of a steady
// 60 Hz clock instead; nothing busy-waits.
#include "common/platform.h"

#include <ctime>
#include <cstdint>

#include "shell/globals.h"
#include "shell/shell.h"

static const int64_t NSEC = 1000000000;
static const int FRAME_HZ = 60;      // the refresh of a 640 x 480 display
static const int FADE_HZ = 70;       // the step clock of the library's fades
static const int POLL_MS = 10;       // longest sleep before looking at the close flag

static volatile int close_requested = 0;

static int64_t frame_clock_start;    // time of frame 0
static int64_t frames_since_start;   // deadline of the next frame is start + n / 60 s

static int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * NSEC + ts.tv_nsec;
}

// Ends the program the way the menu's quit item does, once the close
// button was pressed. Called from every wait.
static void check_close()
{
    if (close_requested)
        quit_program();
}

// Sleeps until the monotonic time deadline (ns), in slices short enough to
// answer the close button promptly.
static void sleep_until(int64_t deadline)
{
    for (;;) {
        check_close();
        int64_t now = now_ns();
        if (now >= deadline)
            return;
        int64_t wake = deadline;
        if (wake - now > POLL_MS * 1000000LL)
            wake = now + POLL_MS * 1000000LL;
        timespec ts;
        ts.tv_sec = (time_t)(wake / NSEC);
        ts.tv_nsec = (long)(wake % NSEC);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
}

// Runs on the library's background thread: only note the request.
static void on_close_button()
{
    close_requested = 1;
}

void platform_init_window(const char *title)
{
    set_window_title(title);
    set_close_button_callback(on_close_button);
    platform_start_frames();
}

void platform_start_frames()
{
    frame_clock_start = now_ns();
    frames_since_start = 0;
}

// Waits for the next deadline of the 60 Hz frame clock. When the program
// has been away from the clock for more than a few frames (a fade, a rest,
// a slow machine), the clock restarts instead of rushing to catch up.
void platform_wait_frame()
{
    frames_since_start++;
    int64_t deadline = frame_clock_start + frames_since_start * NSEC / FRAME_HZ;
    if (now_ns() - deadline > 4 * NSEC / FRAME_HZ) {
        platform_start_frames();
        check_close();
        return;
    }
    sleep_until(deadline);
}

void platform_rest(int ms)
{
    sleep_until(now_ns() + (int64_t)ms * 1000000);
}

// Fades the whole palette from one palette to another, as the library's
// own fades do: step c = ticks * speed / 2 of 64, on a 70 Hz tick.
static void fade_between(const RGB *from, const RGB *to, int speed)
{
    if (speed < 64) {
        PALETTE step;
        int64_t start = now_ns();
        int last = -1;
        for (int tick = 0;; tick++) {
            int c = tick * speed / 2;
            if (c >= 64)
                break;
            if (c != last) {
                fade_interpolate(from, to, step, c, 0, 255);
                set_palette_range(step, 0, 255, FALSE);
                last = c;
            }
            sleep_until(start + (int64_t)(tick + 1) * NSEC / FADE_HZ);
        }
    }
    set_palette_range(to, 0, 255, FALSE);
    check_close();
}

void platform_fade_in(const RGB *palette, int speed)
{
    fade_between(black_palette, palette, speed);
}

void platform_fade_out(int speed)
{
    PALETTE current;
    get_palette(current);
    fade_between(current, black_palette, speed);
}

void platform_set_palette(const RGB *palette)
{
    set_palette_range(palette, 0, 255, FALSE);
}

int platform_wait_key()
{
    while (!keypressed())
        platform_rest(POLL_MS);
    return readkey();
}

void platform_play_sample(int object, int volume, int pan, int frequency)
{
    play_sample((SAMPLE *)game_data[object].dat, volume, pan, frequency, 0);
}

void platform_play_midi(int object, int loop)
{
    play_midi((MIDI *)game_data[object].dat, loop);
}

void platform_stop_midi()
{
    stop_midi();
}

bool platform_close_requested()
{
    return close_requested != 0;
}
