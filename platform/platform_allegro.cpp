// The platform layer of the real game: frame pacing, rests and palette
// fades on the monotonic clock, sound through the library, the window's
// close button, the ending signals and a lost display.
//
// The library's vsync() does not wait for a retrace under X11 (it follows a
// simulated 70 Hz counter sampled by a timer thread, so its rate depends on
// which timers happen to be installed). The game counts everything in
// frames, so frames are paced here against absolute deadlines of a steady
// 60 Hz clock instead; nothing busy-waits, and every wait sleeps once per
// frame period (or once per fade step) at most.
//
// Under X11 the library sends what was drawn on screen from its background
// thread about every 10 ms, so frames would reach the display 10 or 20 ms
// apart; every wait therefore first sends the finished picture at once.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <allegro/internal/aintern.h>

#if defined(ALLEGRO_UNIX) && defined(ALLEGRO_WITH_XWINDOWS)
#include <xalleg.h>
#define PLATFORM_X11 1
#endif

#include "common/globals.h"
#include "platform/fade_clock.h"
#include "platform/frame_clock.h"
#include "platform/platform_signals.h"

static const int64_t NSEC = FRAME_CLOCK_NSEC;
static const int FRAME_HZ = 60;      // the refresh of a 640 x 480 display
static const int FADE_HZ = 70;       // the step clock of the library's fades
static const int64_t FRAME_PERIOD = NSEC / FRAME_HZ;

static volatile sig_atomic_t close_requested = 0;

static int64_t frame_clock_start;    // time of frame 0
static int64_t frames_since_start;   // the next frame is due at start + n / 60 s

static int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * NSEC + ts.tv_nsec;
}

// Sends what was drawn on screen to the display server now.
static void deliver_picture()
{
#ifdef PLATFORM_X11
    if (_xwin.display) {
        XLOCK();
        XFlush(_xwin.display);
        XUNLOCK();
    }
#endif
}

// The end request that came, if any: a signal before the close button.
// Every wait asks, so the caller ends the program between two pictures,
// never in the middle of drawing.
static int end_request()
{
    if (int signal_number = platform_signal_noted())
        return signal_number;
    if (close_requested)
        return END_CLOSE;
    return END_NONE;
}

// Sleeps once until the monotonic time deadline (ns). The ending signals
// go to the platform's watch thread, not this one: a sleep is never longer
// than a frame period or a fade step, and its caller asks after it.
static int sleep_until(int64_t deadline)
{
    timespec ts;
    ts.tv_sec = (time_t)(deadline / NSEC);
    ts.tv_nsec = (long)(deadline % NSEC);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
        if (int request = end_request())
            return request;
    return END_NONE;
}

// Runs on the library's background thread: only note the request.
static void on_close_button()
{
    close_requested = 1;
}

static volatile sig_atomic_t focus_was_lost = 0;

// Runs on the library's background thread when the window loses the
// keyboard focus: only note it.
static void on_focus_out()
{
    focus_was_lost = 1;
}

#ifdef PLATFORM_X11
// Called by Xlib on whichever thread found the display gone; it must not
// return. The library cannot be released without its display, so this says
// so in one line and ends the process at once.
static int on_display_lost(Display *)
{
    static const char text[] = "zentova: the connection to the display was lost\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(1);
}
#endif

// The library's mode set shows its first picture through a colour table it
// has not filled yet: one random colour over the whole screen for about
// 30 ms. Its drawing window stays unmapped until then; the black window
// frame around it is all that shows.
void platform_prepare_window()
{
#ifdef PLATFORM_X11
    if (_xwin.display && _xwin.window) {
        XLOCK();
        XUnmapWindow(_xwin.display, _xwin.window);
        XUNLOCK();
    }
#endif
}

void platform_init_window(const char *title)
{
#ifdef PLATFORM_X11
    clear_bitmap(screen);
    if (_xwin.display && _xwin.window) {
        XLOCK();
        XMapWindow(_xwin.display, _xwin.window);
        XFlush(_xwin.display);
        XUNLOCK();
    }
#endif
    set_window_title(title);
    set_close_button_callback(on_close_button);
    set_display_switch_callback(SWITCH_OUT, on_focus_out);
#ifdef PLATFORM_X11
    XSetIOErrorHandler(on_display_lost);
#endif
    platform_start_frames();
}

void platform_start_frames()
{
    frame_clock_start = now_ns();
    frames_since_start = 0;
}

// Sends the finished frame and waits for the next deadline of the 60 Hz
// frame clock. When the program has been away from the clock for more than
// a few frames (a fade, a rest, a slow machine), the clock restarts instead
// of rushing to catch up.
int platform_wait_frame()
{
    deliver_picture();
    if (int request = end_request())
        return request;
    frames_since_start++;
    int64_t deadline = frame_deadline(frame_clock_start, frames_since_start, FRAME_HZ);
    if (frame_clock_should_restart(now_ns(), deadline, FRAME_HZ)) {
        platform_start_frames();
        return END_NONE;
    }
    if (int request = sleep_until(deadline))
        return request;
    return end_request();
}

// Sleeps in steps of one frame period, so the close button is answered
// within a frame.
static int rest_until(int64_t end)
{
    for (;;) {
        if (int request = end_request())
            return request;
        int64_t now = now_ns();
        if (now >= end)
            return END_NONE;
        if (int request = sleep_until(end - now > FRAME_PERIOD ? now + FRAME_PERIOD : end))
            return request;
    }
}

int platform_rest(int ms)
{
    deliver_picture();
    return rest_until(now_ns() + (int64_t)ms * 1000000);
}

// Fades the whole palette from one palette to another, as the library's
// own fades do: step c = ticks * speed / 2 of 64, on a 70 Hz tick. Sleeps
// only to the ticks on which the step changes.
static int fade_between(const RGB *from, const RGB *to, int speed)
{
    if (speed < 1)
        speed = 1;
    if (speed < 64) {
        PALETTE step;
        int64_t start = now_ns();
        int tick = 0;
        for (;;) {
            int c = fade_step_at(tick, speed);
            if (c >= FADE_STEPS)
                break;
            fade_interpolate(from, to, step, c, 0, 255);
            set_palette_range(step, 0, 255, FALSE);
            deliver_picture();
            if (int request = end_request())
                return request;
            tick = fade_next_change(tick, speed);
            if (int request = sleep_until(start + (int64_t)tick * NSEC / FADE_HZ))
                return request;
        }
    }
    set_palette_range(to, 0, 255, FALSE);
    deliver_picture();
    return end_request();
}

int platform_fade_in(const RGB *palette, int speed)
{
    return fade_between(black_palette, palette, speed);
}

int platform_fade_out(int speed)
{
    PALETTE current;
    get_palette(current);
    return fade_between(current, black_palette, speed);
}

void platform_set_palette(const RGB *palette)
{
    set_palette_range(palette, 0, 255, FALSE);
}

// Looks for a key once per frame period.
int platform_wait_key()
{
    deliver_picture();
    while (!keypressed())
        if (int request = rest_until(now_ns() + FRAME_PERIOD))
            return request;
    if (int request = end_request())
        return request;
    readkey();
    return END_NONE;
}

int platform_read_key()
{
    return keypressed() ? readkey() : 0;
}

bool platform_key_held(int scancode)
{
    return key[scancode] != 0;
}

void platform_clear_keys()
{
    clear_keybuf();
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

// Pause, mute and the keyboard focus. The library's MIDI player stops its
// timer and silences the sounding notes on a pause, and starts the timer
// again on resuming; a muted run keeps the library's MIDI volume at 0,
// which every note and every piece played later goes through, and gives
// back the volume it had (its "unset" value too) when the music comes on.

static bool music_paused = false;
static bool music_muted = false;
static int midi_volume_before_mute = -1;

void platform_pause_music()
{
    if (music_paused)
        return;
    midi_pause();
    music_paused = true;
}

void platform_resume_music()
{
    if (!music_paused)
        return;
    midi_resume();
    music_paused = false;
}

void platform_set_music_muted(bool muted)
{
    if (muted == music_muted)
        return;
    if (muted) {
        midi_volume_before_mute = _midi_volume;
        set_volume(-1, 0);
    } else {
        _midi_volume = midi_volume_before_mute;
    }
    music_muted = muted;
}

bool platform_music_muted()
{
    return music_muted;
}

bool platform_focus_lost()
{
    if (!focus_was_lost)
        return false;
    focus_was_lost = 0;
    return true;
}

// ALSA prints every error of its own on standard error unless the program
// sets a handler. The library's ALSA drivers load libasound when they are
// loaded, so it is opened here by its name (the same copy the drivers then
// use) and kept open, and its handler set to one that prints nothing.
// Without libasound there is nothing to quiet.
static void ignore_alsa_error(const char *, int, const char *, int, const char *, ...)
{
}

void platform_quiet_sound_library()
{
    typedef void (*alsa_error_handler)(const char *, int, const char *, int, const char *, ...);
    typedef int (*set_handler_function)(alsa_error_handler);
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;
    void *set_handler = dlsym(alsa, "snd_lib_error_set_handler");
    if (set_handler)
        reinterpret_cast<set_handler_function>(set_handler)(ignore_alsa_error);
}
