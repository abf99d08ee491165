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
#include <X11/Xatom.h>
#include <xalleg.h>
#define PLATFORM_X11 1
#endif

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/globals.h"
#include "platform/fade_clock.h"
#include "platform/frame_clock.h"
#include "platform/picture_scale.h"
#include "platform/platform_signals.h"

static const int64_t NSEC = FRAME_CLOCK_NSEC;
static const int FRAME_HZ = 60;      // the refresh of a 640 x 480 display
static const int FADE_HZ = 70;       // the step clock of the library's fades
static const int64_t FRAME_PERIOD = NSEC / FRAME_HZ;

static volatile sig_atomic_t close_requested = 0;

static int64_t frame_clock_start;    // time of frame 0
static int64_t frames_since_start;   // the next frame is due at start + n / 60 s
static bool away_from_clock = false; // a wait other than a frame came last

static int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * NSEC + ts.tv_nsec;
}

static void follow_music(int64_t deadline);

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
// The focus that a switch between full screen and the window takes away
// for a moment is not the player's: ignored until the focus comes back, or
// for a second after the switch.
static volatile int64_t ignore_focus_out_until = 0;

// Runs on the library's background thread when the window loses the
// keyboard focus: only note it.
static void on_focus_out()
{
    if (now_ns() >= ignore_focus_out_until)
        focus_was_lost = 1;
}

// The focus back: a switch of the display is over.
static void on_focus_in()
{
    ignore_focus_out_until = 0;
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

// The display. The game draws its 640 x 480 picture into `screen`, which
// after start-up is a memory bitmap of that size; the library's own screen
// bitmap, as big as the whole desktop in full screen or as the window, is
// kept here, and every wait presents the picture on it: the changed
// rectangles, each pixel a square of scale x scale, centred, all under one
// hold of the library's X lock and sent with one flush, so that the
// library's own flush thread never sends half a frame. Full screen is the
// library's window driver at the desktop's size, never its full-screen
// driver, which would switch the monitor's mode and grab the pointer.

static BITMAP *display_bitmap;       // the library's screen
static BITMAP *picture;              // the game's screen
static BITMAP *shown;                // the picture as last presented
static BITMAP *scaled;               // picture-sized rectangles, scaled
static int picture_w = 640, picture_h = 480;
static int scale = 1, offset_x = 0, offset_y = 0;
static bool full_screen = true;
static bool switchable = false;      // our own window, full screen or not
static std::vector<picture_rect> changed;

// F11 or Alt+Enter, noted on the library's keyboard thread.
static volatile int switch_requested = 0;
static volatile int enter_taken = 0;   // Enter went to Alt+Enter: not the game's
static volatile int f11_down = 0;

// Rectangle r of a picture-sized bitmap onto the display, scaled.
static void show_rect(BITMAP *from, const picture_rect &r)
{
    if (scale == 1) {
        blit(from, display_bitmap, r.x, r.y, offset_x + r.x, offset_y + r.y, r.w, r.h);
    } else {
        scale_rect(from, scaled, r, scale);
        blit(scaled, display_bitmap, r.x * scale, r.y * scale, offset_x + r.x * scale, offset_y + r.y * scale,
             r.w * scale, r.h * scale);
    }
}

static void present_picture(bool everything)
{
    if (!picture || !display_bitmap)
        return;
    changed.clear();
    if (everything)
        changed.push_back({ 0, 0, picture_w, picture_h });
    else
        find_changed_rects(picture, shown, changed);
    for (const picture_rect &r : changed) {
        show_rect(picture, r);
        blit(picture, shown, r.x, r.y, r.x, r.y, r.w, r.h);
    }
}

// Presents what the game drew and sends it to the display server now.
static void deliver_picture()
{
#ifdef PLATFORM_X11
    if (_xwin.display) {
        XLOCK();
        present_picture(false);
        XFlush(_xwin.display);
        XUNLOCK();
        return;
    }
#endif
    present_picture(false);
}

void platform_show_now(BITMAP *from, const int (*rects)[4], int count, bool flush)
{
#ifdef PLATFORM_X11
    if (flush)
        XLOCK();
#endif
    for (int i = 0; i < count; i++)
        show_rect(from, { rects[i][0], rects[i][1], rects[i][2], rects[i][3] });
#ifdef PLATFORM_X11
    if (flush) {
        XFlush(_xwin.display);
        XUNLOCK();
    }
#endif
}

int platform_display_scale()
{
    return scale;
}

#ifdef PLATFORM_X11
// The library's icon for its windows, as XPM data (the manual's X11 part).
extern "C" void *allegro_icon;

extern const unsigned long WINDOW_ICON[];
extern const int WINDOW_ICON_LONGS;
extern const char *const *const WINDOW_ICON_XPM;

static Atom atom(const char *name)
{
    return XInternAtom(_xwin.display, name, False);
}

// Asks for full screen in the property a window manager reads when the
// window is mapped (the window is unmapped here), and places the window
// for a display without a window manager: at the corner for full screen,
// in the middle otherwise.
static void place_window(int mode_w, int mode_h)
{
    Display *d = _xwin.display;
    int desk_w = DisplayWidth(d, _xwin.screen), desk_h = DisplayHeight(d, _xwin.screen);
    Atom state = atom("_NET_WM_STATE");
    if (full_screen) {
        Atom fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(d, _xwin.wm_window, state, XA_ATOM, 32, PropModeReplace,
                        (unsigned char *)&fullscreen, 1);
        XMoveWindow(d, _xwin.wm_window, 0, 0);
    } else {
        XDeleteProperty(d, _xwin.wm_window, state);
        XMoveWindow(d, _xwin.wm_window, std::max(0, (desk_w - mode_w) / 2), std::max(0, (desk_h - mode_h) / 2));
    }
}

// Asks a window manager, if one runs, for full screen or not, now that the
// window is mapped: a manager that forgot the property while the window
// was unmapped gets the request again.
static void request_window_state()
{
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = _xwin.wm_window;
    ev.xclient.message_type = atom("_NET_WM_STATE");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = full_screen ? 1 : 0;     // add or remove
    ev.xclient.data.l[1] = (long)atom("_NET_WM_STATE_FULLSCREEN");
    ev.xclient.data.l[3] = 1;                       // from a normal program
    XSendEvent(_xwin.display, DefaultRootWindow(_xwin.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Sets the library's window mode for full screen or the window, with the
// drawing window unmapped: the library's mode set shows its first picture
// through a colour table it has not filled yet (one random colour over the
// whole window for about 30 ms); the black window frame is all that shows
// until show_display maps it again.
static int set_display_mode()
{
    int desk_w = DisplayWidth(_xwin.display, _xwin.screen);
    int desk_h = DisplayHeight(_xwin.display, _xwin.screen);
    scale = full_screen ? full_screen_scale(desk_w, desk_h, picture_w, picture_h)
                        : window_scale(desk_w, desk_h, picture_w, picture_h);
    int mode_w = picture_w * scale, mode_h = picture_h * scale;
    if (full_screen) {
        mode_w = std::max(mode_w, desk_w);
        mode_h = std::max(mode_h, desk_h);
    }
    offset_x = (mode_w - picture_w * scale) / 2;
    offset_y = (mode_h - picture_h * scale) / 2;
    XLOCK();
    place_window(mode_w, mode_h);
    XUnmapWindow(_xwin.display, _xwin.window);
    XUNLOCK();
    int result = set_gfx_mode(GFX_XWINDOWS, mode_w, mode_h, 0, 0);
    if (result != 0)
        return result;
    XLOCK();
    request_window_state();
    XUNLOCK();
    display_bitmap = screen;
    if (scaled && scaled->w != picture_w * scale) {
        destroy_bitmap(scaled);
        scaled = nullptr;
    }
    if (!scaled && scale > 1)
        scaled = create_bitmap_ex(8, picture_w * scale, picture_h * scale);
    return 0;
}

// Shows the drawing window again, black.
static void show_display()
{
    clear_bitmap(display_bitmap);
    XLOCK();
    XMapWindow(_xwin.display, _xwin.window);
    XFlush(_xwin.display);
    XUNLOCK();
}
#endif

// The library releases its screen when it ends; the game's picture stands
// in for it until then.
static void give_back_screen()
{
    if (screen == picture)
        screen = display_bitmap;
    destroy_bitmap(picture);
    destroy_bitmap(shown);
    destroy_bitmap(scaled);
    picture = shown = scaled = nullptr;
}

// Full screen <-> window, keeping the picture and the palette: the library
// sets its window mode again, and the whole picture is presented anew.
static void switch_display()
{
#ifdef PLATFORM_X11
    if (!switchable)
        return;
    PALETTE palette;
    get_palette(palette);
    ignore_focus_out_until = INT64_MAX;
    screen = display_bitmap;
    full_screen = !full_screen;
    if (set_display_mode() != 0) {
        // The other mode failed: back to the one that worked.
        full_screen = !full_screen;
        if (set_display_mode() != 0) {
            fprintf(stderr, "zentova: the graphics mode was lost: %s\n", allegro_error);
            _exit(1);
        }
    }
    show_display();
    set_palette_range(palette, 0, 255, FALSE);
    screen = picture;
    XLOCK();
    present_picture(true);
    XFlush(_xwin.display);
    XUNLOCK();
    ignore_focus_out_until = now_ns() + NSEC;
#endif
}

// Takes F11 and Alt+Enter before anything else sees them.
static void on_key_event(int scancode)
{
    if (scancode == KEY_F11) {
        if (!f11_down)
            switch_requested = 1;
        f11_down = 1;
    } else if (scancode == (KEY_F11 | 0x80)) {
        f11_down = 0;
    } else if (scancode == KEY_ENTER) {
        bool alt = key[KEY_ALT] || key[KEY_ALTGR];
        if (alt && !enter_taken)
            switch_requested = 1;
        enter_taken = alt;
    } else if (scancode == (KEY_ENTER | 0x80)) {
        enter_taken = 0;
    }
}

// Keeps the switch keys out of the game's key buffer.
static int on_typed_key(int typed)
{
    int scancode = typed >> 8;
    if (scancode == KEY_F11 || (scancode == KEY_ENTER && (key[KEY_ALT] || key[KEY_ALTGR])))
        return 0;
    return typed;
}

// Does a switch that was asked for. The time it took is not the game's:
// the frame clock starts that much later.
static void handle_switch_keys()
{
    if (!switch_requested)
        return;
    switch_requested = 0;
    int64_t start = now_ns();
    switch_display();
    frame_clock_start += now_ns() - start;
    // The release of F11 may have gone to no window while ours was away.
    f11_down = 0;
}

// Chooses full screen or the window: a window only when the configuration
// asks for the library's window driver (gfx_card = XWIN); any other driver
// it names is set as it asks, at the picture's own size.
int platform_set_graphics_mode(int w, int h)
{
    picture_w = w;
    picture_h = h;
#ifdef PLATFORM_X11
    int card = get_config_id("graphics", "gfx_card", GFX_AUTODETECT);
    if (_xwin.display && _xwin.window &&
        (card == GFX_AUTODETECT || card == GFX_AUTODETECT_FULLSCREEN || card == GFX_AUTODETECT_WINDOWED ||
         card == GFX_XWINDOWS || card == GFX_XWINDOWS_FULLSCREEN)) {
        full_screen = card != GFX_XWINDOWS && card != GFX_AUTODETECT_WINDOWED;
        switchable = true;
        return set_display_mode();
    }
#endif
    return set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0);
}

// The window's name, class and icon, before the library maps it.
void platform_prepare_window()
{
#ifdef PLATFORM_X11
    if (_xwin.display && _xwin.wm_window) {
        allegro_icon = (void *)WINDOW_ICON_XPM;
        xwin_set_window_name("zentova", "Zentova");
        XLOCK();
        (*_xwin_window_defaultor)();
        XChangeProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_ICON"), XA_CARDINAL, 32,
                        PropModeReplace, (const unsigned char *)WINDOW_ICON, WINDOW_ICON_LONGS);
        XUNLOCK();
    }
#endif
}

void platform_init_window(const char *title)
{
    display_bitmap = screen;
#ifdef PLATFORM_X11
    if (_xwin.display && _xwin.window)
        show_display();
    else
        clear_bitmap(screen);
#else
    clear_bitmap(screen);
#endif
    picture = create_bitmap_ex(8, picture_w, picture_h);
    shown = create_bitmap_ex(8, picture_w, picture_h);
    if (picture && shown) {
        clear_bitmap(picture);
        clear_bitmap(shown);
        screen = picture;
        _add_exit_func(give_back_screen, "give_back_screen");
    }
    set_window_title(title);
    set_close_button_callback(on_close_button);
    set_display_switch_callback(SWITCH_OUT, on_focus_out);
    set_display_switch_callback(SWITCH_IN, on_focus_in);
    keyboard_lowlevel_callback = on_key_event;
    keyboard_callback = on_typed_key;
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
// frame clock. A frame that comes a whole period or more late (a loaded
// machine) is not shown and not waited for, so the game catches up and its
// time keeps 60 frames a second while the picture skips; the next frame on
// time shows everything. When the program has been away from the clock
// for more than a few frames (a fade, a rest, a key wait), or is half a
// second behind, the clock restarts instead. A machine that stays too slow
// still shows every fourth frame.
static const int MAX_PICTURES_SKIPPED = 3;
static int pictures_skipped = 0;

int platform_wait_frame()
{
    handle_switch_keys();
    bool was_away = away_from_clock;
    away_from_clock = false;
    frames_since_start++;
    int64_t deadline = frame_deadline(frame_clock_start, frames_since_start, FRAME_HZ);
    int64_t now = now_ns();
    if (was_away ? frame_clock_should_restart(now, deadline, FRAME_HZ) : frame_clock_lost(now, deadline, FRAME_HZ)) {
        deliver_picture();
        platform_start_frames();
        follow_music(now);
        return end_request();
    }
    if (now >= deadline + FRAME_PERIOD && pictures_skipped < MAX_PICTURES_SKIPPED) {
        pictures_skipped++;
        follow_music(deadline);
        return end_request();
    }
    pictures_skipped = 0;
    deliver_picture();
    if (int request = end_request())
        return request;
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
        handle_switch_keys();
        int64_t now = now_ns();
        if (now >= end)
            return END_NONE;
        if (int request = sleep_until(end - now > FRAME_PERIOD ? now + FRAME_PERIOD : end))
            return request;
    }
}

int platform_rest(int ms)
{
    away_from_clock = true;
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
    deliver_picture();
    if (speed < 64) {
        PALETTE step;
        int64_t start = now_ns();
        int tick = 0;
        for (;;) {
            int c = fade_step_at(tick, speed);
            if (c >= FADE_STEPS)
                break;
            handle_switch_keys();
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
    away_from_clock = true;
    return fade_between(black_palette, palette, speed);
}

int platform_fade_out(int speed)
{
    away_from_clock = true;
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
    away_from_clock = true;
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
    if (scancode == KEY_ENTER && enter_taken)
        return false;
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
