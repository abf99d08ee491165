// The objects of data.dat: their indices, and the one table of what the
// game relies on of each. The builder writes the file in this order, the
// start-up check and the tests read their expectations from it.
#pragma once

#include <allegro.h>

// The library names two of its object kinds DAT_FONT and DAT_PALETTE; in
// this game those names are the indices below, and the kinds are the
// OBJECT_* ids.
#undef DAT_FONT
#undef DAT_PALETTE

enum {
    DAT_BALL_0 = 0,          // balls of colour 0..7 are objects 0..7
    DAT_BALL_7 = 7,
    DAT_TILE = 8,
    DAT_PALETTE = 9,
    DAT_SPLASH = 10,
    DAT_FONT = 11,
    DAT_GAME_MUSIC = 12,
    DAT_UNUSED_13 = 13,
    DAT_UNUSED_14 = 14,
    DAT_GAME_MUSIC_2 = DAT_UNUSED_13,   // levels 7-13, when the file holds it
    DAT_GAME_MUSIC_3 = DAT_UNUSED_14,   // levels 14 and up
    DAT_MENU_MUSIC = 15,
    DAT_MATCH_SOUND = 16,
    DAT_MOVE_SOUND = 17,
    DAT_UNUSED_18 = 18,
    DAT_EVENT_SOUNDS = DAT_UNUSED_18,   // a nested file of the event sounds
    DAT_PANEL_PICTURE = 19,
    DAT_COUNT = 20           // objects in the file, before the end marker
};

enum {
    BALL_COLORS = DAT_BALL_7 - DAT_BALL_0 + 1,
    BALL_SIZE = 20,          // balls and the tile are BALL_SIZE squares
    PANEL_W = 610,           // the panel picture of the front-end screens
    PANEL_H = 232
};

// Object kinds as the datafile stores them.
enum {
    OBJECT_BITMAP = DAT_ID('B', 'M', 'P', ' '),
    OBJECT_PALETTE = DAT_ID('P', 'A', 'L', ' '),
    OBJECT_FONT = DAT_ID('F', 'O', 'N', 'T'),
    OBJECT_MIDI = DAT_ID('M', 'I', 'D', 'I'),
    OBJECT_SAMPLE = DAT_ID('S', 'A', 'M', 'P'),
    OBJECT_DATA = DAT_ID('D', 'A', 'T', 'A'),
    OBJECT_FILE = DAT_ID('F', 'I', 'L', 'E')
};

// The sounds of the game's events, by their place in DAT_EVENT_SOUNDS. A
// data file that lacks that file, or one of them, plays those events
// silently.
enum {
    EVENT_GAME_START,       // the start text's first flash
    EVENT_LEVEL_UP,         // a level rise, F12 too
    EVENT_GAME_END,         // Esc or a full board, over the music
    EVENT_REFUSED,          // a column that cannot rotate
    EVENT_MENU_MOVE,        // the menu's selection moves
    EVENT_MENU_CONFIRM,     // an item of the menu chosen
    EVENT_BIG_MATCH,        // over the beeps of a run of 6 or 7
    EVENT_SOUND_COUNT
};

// One object of data.dat as the game relies on it. Objects 13, 14 and 18
// are the game's own additions (two more game themes, the event sounds),
// which a data file may hold or not: the game checks them where it uses
// them and plays on without them.
struct data_object {
    int index;
    const char *name;        // its NAME property
    int kind;                // OBJECT_*
    bool game_reads;
    int w, h;                // pictures: the size the screens are laid out for
};

inline constexpr data_object DATA_OBJECTS[DAT_COUNT] = {
    { 0, "BALL_0", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { 1, "BALL_1", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { 2, "BALL_2", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { 3, "BALL_3", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { 4, "BALL_4", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { 5, "BALL_5", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { 6, "BALL_6", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { DAT_BALL_7, "BALL_7", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { DAT_TILE, "TILE", OBJECT_BITMAP, true, BALL_SIZE, BALL_SIZE },
    { DAT_PALETTE, "PALETTE", OBJECT_PALETTE, true, 0, 0 },
    { DAT_SPLASH, "SPLASH", OBJECT_BITMAP, true, 640, 480 },
    { DAT_FONT, "FONT", OBJECT_FONT, true, 0, 0 },
    { DAT_GAME_MUSIC, "GAME_MUSIC", OBJECT_MIDI, true, 0, 0 },
    { DAT_UNUSED_13, "GAME_MUSIC_2", OBJECT_MIDI, false, 0, 0 },
    { DAT_UNUSED_14, "GAME_MUSIC_3", OBJECT_MIDI, false, 0, 0 },
    { DAT_MENU_MUSIC, "MENU_MUSIC", OBJECT_MIDI, true, 0, 0 },
    { DAT_MATCH_SOUND, "MATCH_SOUND", OBJECT_SAMPLE, true, 0, 0 },
    { DAT_MOVE_SOUND, "MOVE_SOUND", OBJECT_SAMPLE, true, 0, 0 },
    { DAT_UNUSED_18, "EVENT_SOUNDS", OBJECT_FILE, false, 0, 0 },
    { DAT_PANEL_PICTURE, "PANEL_PICTURE", OBJECT_BITMAP, true, PANEL_W, PANEL_H }
};

// True when every entry of the table sits at its own index.
constexpr bool data_objects_in_order()
{
    for (int i = 0; i < DAT_COUNT; i++)
        if (DATA_OBJECTS[i].index != i)
            return false;
    return true;
}
static_assert(data_objects_in_order(), "DATA_OBJECTS out of index order");
