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

#include <pthread.h>
#include <unistd.h>

#include <allegro/internal/aintern.h>

#if defined(ALLEGRO_UNIX) && defined(ALLEGRO_WITH_XWINDOWS)
#include <xalleg.h>
#define PLATFORM_X11 1
#endif

#include "common/globals.h"
#include "platform/frame_clock.h"

static const int64_t NSEC = FRAME_CLOCK_NSEC;
static const int FRAME_HZ = 60;      // the refresh of a 640 x 480 display
static const int FADE_HZ = 70;       // the step clock of the library's fades
static const int64_t FRAME_PERIOD = NSEC / FRAME_HZ;

// The signals that end the program in order, like the close button.
static const int ENDING_SIGNALS[] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT };

static volatile sig_atomic_t close_requested = 0;
static volatile sig_atomic_t ending_signal = 0;

static int64_t frame_clock_start;    // time of frame 0
static int64_t frames_since_start;   // the next frame is due at start + n / 60 s

static int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * NSEC + ts.tv_nsec;
}

static void follow_music(int64_t deadline);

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
    if (ending_signal)
        return ending_signal;
    if (close_requested)
        return END_CLOSE;
    return END_NONE;
}

// Sleeps once until the monotonic time deadline (ns); a signal cuts the
// sleep short and is reported at once.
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

// Runs on whichever thread got the signal: only note it.
static void on_ending_signal(int signal_number)
{
    ending_signal = signal_number;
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

// Blocks the ending signals in this thread, so that the threads the library
// starts inherit the block and the signals reach the game's own thread.
void platform_hold_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : ENDING_SIGNALS)
        sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Takes the ending signals over from the library's own handlers and lets
// them in again. A write to a display that went away then fails instead of
// killing the process, and the lost display is reported.
void platform_catch_signals()
{
    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    sigset_t set;
    sigemptyset(&set);
    for (int s : ENDING_SIGNALS) {
        sigaction(s, &action, nullptr);
        sigaddset(&set, s);
    }
    signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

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
    follow_music(deadline);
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
            int c = tick * speed / 2;
            if (c >= 64)
                break;
            fade_interpolate(from, to, step, c, 0, 255);
            set_palette_range(step, 0, 255, FALSE);
            deliver_picture();
            if (int request = end_request())
                return request;
            while ((tick + 1) * speed / 2 == c)
                tick++;
            tick++;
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

// Where the playing piece's bar lines fall on the monotonic clock: the
// library plays a piece's first tick 20 ms after play_midi (its player's
// first timer call) and counts a tick as a whole number of its timer units.
static const int64_t MIDI_FIRST_CALL = NSEC / 50;
static int64_t midi_tick0 = -1;          // when the piece's tick 0 played
static int64_t midi_bar = 0;             // one 4/4 bar of it
static int64_t midi_paused_at = -1;
static int pending_midi = -1;            // the piece that takes over at a bar line
static int64_t pending_midi_at = 0;      // when to start it
static int channel_volume[16] = { -1, -1, -1, -1, -1, -1, -1, -1,
                                  -1, -1, -1, -1, -1, -1, -1, -1 };   // -1: as the piece has it
static long midi_pos_seen = 0;
static int64_t volumes_due = -1;         // when a new piece has set its own volumes

// One bar of a piece (ns) as the library plays it, from its first tempo.
static int64_t bar_of(const MIDI *midi)
{
    long tempo = 500000;
    const unsigned char *d = midi->track[0].data;
    for (int i = 0; d && i + 5 < midi->track[0].len; i++)
        if (d[i] == 0xFF && d[i + 1] == 0x51 && d[i + 2] == 0x03) {
            tempo = (long)d[i + 3] << 16 | (long)d[i + 4] << 8 | d[i + 5];
            break;
        }
    int64_t units_per_tick = (int64_t)(tempo / 1000) * (TIMERS_PER_SECOND / 1000) / midi->divisions;
    return 4 * midi->divisions * units_per_tick * NSEC / TIMERS_PER_SECOND;
}

// Starts a piece; its bar lines count from its first tick, 20 ms after
// play_midi has returned (the first play of a piece loads its patches
// first, which takes a while).
static void start_piece(int object, int loop)
{
    MIDI *midi = (MIDI *)game_data[object].dat;
    play_midi(midi, loop);
    int64_t at = now_ns();
    midi_tick0 = at + MIDI_FIRST_CALL;
    midi_bar = bar_of(midi);
    midi_pos_seen = 0;
    pending_midi = -1;
    // Its first tick, which sets the piece's own channel volumes, plays
    // 20 ms from now; the game's go back on after that.
    volumes_due = at + 2 * MIDI_FIRST_CALL;
}

// The channel volumes the game set, again: a piece that starts or loops
// resets them.
static void send_channel_volumes()
{
    for (int c = 0; c < 16; c++)
        if (channel_volume[c] >= 0) {
            unsigned char message[3] = { (unsigned char)(0xB0 | c), 7, (unsigned char)channel_volume[c] };
            midi_out(message, 3);
        }
}

// Called every frame: starts a waiting piece at its moment (sleeping to
// it when it falls before deadline) and puts the channel volumes back
// after a loop.
static void follow_music(int64_t deadline)
{
    if (pending_midi >= 0 && midi_paused_at < 0 && pending_midi_at <= deadline) {
        sleep_until(pending_midi_at);
        start_piece(pending_midi, -1);
    }
    if (volumes_due >= 0 && now_ns() >= volumes_due) {
        send_channel_volumes();
        volumes_due = -1;
    }
    if (midi_pos >= 0 && midi_pos < midi_pos_seen)
        send_channel_volumes();
    midi_pos_seen = midi_pos;
}

void platform_play_midi(int object, int loop)
{
    start_piece(object, loop);
    for (int &v : channel_volume)
        v = -1;
}

void platform_stop_midi()
{
    stop_midi();
    midi_tick0 = -1;
    pending_midi = -1;
}

void platform_switch_midi_at_bar(int object)
{
    int64_t now = now_ns();
    if (midi_tick0 < 0 || midi_pos < 0 || midi_paused_at >= 0 || midi_bar <= 0) {
        start_piece(object, -1);
        return;
    }
    // Every patch loaded now, so that the new piece starts at once when
    // its moment comes; then the first bar line far enough ahead to be
    // met, less the library's start-up delay, so that the new piece's
    // first beat falls on it.
    load_midi_patches();
    now = now_ns();
    int64_t ahead = now + 2 * MIDI_FIRST_CALL - midi_tick0;
    int64_t bars = ahead / midi_bar + 1;
    pending_midi = object;
    pending_midi_at = midi_tick0 + bars * midi_bar - MIDI_FIRST_CALL;
}

void platform_set_music_channel_volume(int channel, int volume)
{
    if (channel_volume[channel] == volume)
        return;
    channel_volume[channel] = volume;
    unsigned char message[3] = { (unsigned char)(0xB0 | channel), 7, (unsigned char)volume };
    midi_out(message, 3);
}

void platform_play_event_sound(int sound, int volume, int pan, int frequency)
{
    SAMPLE *sample = data_event_sample(sound);
    if (sample)
        play_sample(sample, volume, pan, frequency, 0);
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
    midi_paused_at = now_ns();
}

void platform_resume_music()
{
    if (!music_paused)
        return;
    midi_resume();
    music_paused = false;
    if (midi_tick0 >= 0)
        midi_tick0 += now_ns() - midi_paused_at;   // the bar lines move on by the pause
    if (pending_midi >= 0)
        pending_midi_at += now_ns() - midi_paused_at;
    midi_paused_at = -1;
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

// The library's volumes in small steps down to 0, then the music stopped
// and the volumes given back (their "unset" values too). A muted run fades
// only the effects.
void platform_fade_out_sound(int ms)
{
    int digi_before = _digi_volume, midi_before = _midi_volume;
    int digi_from = digi_before < 0 ? 255 : digi_before;
    int midi_from = music_muted ? 0 : (midi_before < 0 ? 255 : midi_before);
    const int steps = 15;
    for (int i = 1; i <= steps; i++) {
        set_volume(digi_from * (steps - i) / steps, midi_from * (steps - i) / steps);
        // On the way out: a pending close or signal does not shorten it.
        int64_t until = now_ns() + (int64_t)ms * 1000000 / steps;
        timespec ts = { (time_t)(until / NSEC), (long)(until % NSEC) };
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    stop_midi();
    _digi_volume = digi_before;
    _midi_volume = midi_before;
}

bool platform_focus_lost()
{
    if (!focus_was_lost)
        return false;
    focus_was_lost = 0;
    return true;
}
