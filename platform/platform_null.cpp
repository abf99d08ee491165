// Test platform: nothing waits, waits and sounds are recorded, keys come
// from a script counted in frames, the palette is set at once. Linked into
// the tests in place of platform_allegro.cpp.
#include "platform/platform.h"
#include "platform/platform_null.h"

#include "common/globals.h"

// A test resets the shared state, fills in a script and an end point, runs game code against these
// functions and then reads the logs. Frame, rest, fade and key waits go through note_wait, which
// logs them and decides whether the end request is reported. null_frames_waited serves as the
// clock: completed frame waits advance it, played sounds are stamped with it, and play_key_script
// compares it with the script's events. Script and settings must be filled in after
// null_platform_reset, which clears them.
std::vector<played_sound> null_played;
std::vector<null_wait> null_waits;
int null_frames_waited = 0;
int null_rest_ms = 0;
std::vector<null_key_event> null_key_script;
std::deque<int> null_key_buffer;
// The limit applies to null_pictures and null_screens separately. With 3, a frame wait, a rest and
// another frame wait give three screens but only two pictures, because only frame waits copy
// back_buffer.
int null_keep_pictures = 0;
std::vector<std::vector<unsigned char>> null_pictures;
std::vector<std::vector<unsigned char>> null_screens;

std::vector<played_sound> null_events_played;
std::vector<int> null_sound_fades;
std::vector<played_sound> null_music_switches;
int null_channel_volume[16];
bool null_music_paused = false;
bool null_music_muted = false;
bool null_focus_lost = false;
int null_frame_clock_starts = 0;
int null_end_at_wait = -1;
int null_end_request = END_NONE;
std::vector<unsigned char> null_end_screen;

static size_t script_done = 0;      // events of the script acted on

void null_platform_reset()
{
    null_played.clear();
    null_waits.clear();
    null_frames_waited = 0;
    null_rest_ms = 0;
    null_key_script.clear();
    null_key_buffer.clear();
    null_keep_pictures = 0;
    null_pictures.clear();
    null_screens.clear();
    null_music_paused = false;
    null_events_played.clear();
    null_sound_fades.clear();
    null_music_switches.clear();
    // -1 marks a channel whose volume was not set, as 0 is a volume a caller can ask for.
    for (int &v : null_channel_volume)
        v = -1;
    null_music_muted = false;
    null_focus_lost = false;
    null_frame_clock_starts = 0;
    null_end_at_wait = -1;
    null_end_request = END_NONE;
    null_end_screen.clear();
    script_done = 0;
}

// Acts on the events of the script that are due by now.
static void play_key_script()
{
    // script_done stays between calls, so an event acts once. The loop stops at the first event
    // still to come, so the script must be in frame order: an event for frame 5 placed before one
    // for frame 2 holds it back until frame 5.
    for (; script_done < null_key_script.size(); script_done++) {
        const null_key_event &e = null_key_script[script_done];
        if (e.frame > null_frames_waited)
            return;
        // A typed key goes only into the buffer and a key down or up only into key[], so a script
        // that needs both must list both.
        if (e.action == NULL_KEY_TYPED)
            null_key_buffer.push_back(e.key);
        else if (e.action == NULL_FOCUS_LOST)
            null_focus_lost = true;
        else
            key[e.key] = e.action == NULL_KEY_DOWN;
    }
}

// A copy of an 8-bit bitmap's pixels.
static std::vector<unsigned char> copy_pixels(BITMAP *bmp)
{
    std::vector<unsigned char> pixels;
    pixels.reserve((size_t)bmp->w * bmp->h);
    // Copied row by row through the line pointers, since a bitmap's rows need not follow one
    // another in memory.
    for (int y = 0; y < bmp->h; y++)
        pixels.insert(pixels.end(), bmp->line[y], bmp->line[y] + bmp->w);
    return pixels;
}

// Notes a wait, with what the screen shows during it, and returns the end
// request it reports.
static int note_wait(int kind, int amount)
{
    int number = (int)null_waits.size();
    null_waits.push_back({ kind, amount });
    if ((int)null_screens.size() < null_keep_pictures)
        null_screens.push_back(copy_pixels(screen));
    // Waits are numbered from 0. With null_end_at_wait at 2, waits 0 and 1 return END_NONE; wait 2
    // and those after it return the request, but only wait 2 saves the screen.
    if (null_end_at_wait < 0 || number < null_end_at_wait)
        return END_NONE;
    if (number == null_end_at_wait)
        null_end_screen = copy_pixels(screen);
    return null_end_request;
}

int platform_hold_signals() { return 0; }
void platform_catch_signals() {}
void platform_quiet_sound_library() {}
void platform_prepare_window() {}
void platform_show_now(BITMAP *, const int (*)[4], int, bool) {}
int platform_display_scale()
{
    return 1;
}
int platform_set_graphics_mode(int w, int h)
{
    return set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0);
}
void platform_init_window(const char *) {}
void platform_start_frames()
{
    null_frame_clock_starts++;
}

int platform_wait_frame()
{
    // A wait that ends the program is logged but does not count as a frame, so no script event
    // comes due through it.
    if (int request = note_wait(NULL_WAIT_FRAME, 0))
        return request;
    if ((int)null_pictures.size() < null_keep_pictures)
        null_pictures.push_back(copy_pixels(back_buffer));
    null_frames_waited++;
    play_key_script();
    return END_NONE;
}

int platform_rest(int ms)
{
    if (int request = note_wait(NULL_REST, ms))
        return request;
    // Rests add up here without moving the frame count.
    null_rest_ms += ms;
    return END_NONE;
}

int platform_fade_in(const RGB *, int speed)
{
    return note_wait(NULL_FADE_IN, speed);
}

int platform_fade_out(int speed)
{
    return note_wait(NULL_FADE_OUT, speed);
}

void platform_set_palette(const RGB *) {}

// Takes the next typed key; with none typed, returns as if one were.
int platform_wait_key()
{
    if (int request = note_wait(NULL_WAIT_KEY, 0))
        return request;
    play_key_script();
    // Frames do not advance here, so a key scripted for a later frame is not taken; the check is
    // needed because pop_front on an empty deque is undefined.
    if (!null_key_buffer.empty())
        null_key_buffer.pop_front();
    return END_NONE;
}

int platform_read_key()
{
    play_key_script();
    if (null_key_buffer.empty())
        return 0;
    int k = null_key_buffer.front();
    null_key_buffer.pop_front();
    return k;
}

bool platform_key_held(int scancode)
{
    play_key_script();
    return key[scancode] != 0;
}

void platform_clear_keys()
{
    play_key_script();
    null_key_buffer.clear();
}

void platform_play_sample(int object, int volume, int pan, int frequency)
{
    null_played.push_back({ null_frames_waited, object, volume, pan, frequency, false });
}

void platform_play_midi(int object, int loop)
{
    // loop is stored where a sample has its volume; the final true marks music.
    null_played.push_back({ null_frames_waited, object, loop, 0, 0, true });
}

void platform_play_event_sound(int sound, int volume, int pan, int frequency)
{
    null_events_played.push_back({ null_frames_waited, sound, volume, pan, frequency, false });
}

void platform_fade_out_sound(int ms)
{
    null_sound_fades.push_back(ms);
}

void platform_switch_midi_at_bar(int object)
{
    null_music_switches.push_back({ null_frames_waited, object, -1, 0, 0, true });
}

void platform_set_music_channel_volume(int channel, int volume)
{
    null_channel_volume[channel] = volume;
}

void platform_stop_midi()
{
    null_played.push_back({ null_frames_waited, -1, 0, 0, 0, true });
}

// Pause, mute and focus: the state is kept for the tests to read, and the
// music's pause and its end are noted among the sounds.
void platform_pause_music()
{
    null_music_paused = true;
    null_played.push_back({ null_frames_waited, NULL_MUSIC_PAUSED, 0, 0, 0, true });
}

void platform_resume_music()
{
    null_music_paused = false;
    null_played.push_back({ null_frames_waited, NULL_MUSIC_RESUMED, 0, 0, 0, true });
}

void platform_set_music_muted(bool muted)
{
    null_music_muted = muted;
}

bool platform_music_muted()
{
    return null_music_muted;
}

bool platform_focus_lost()
{
    play_key_script();
    // Reading clears the flag, so several losses between two calls are reported once.
    bool lost = null_focus_lost;
    null_focus_lost = false;
    return lost;
}
