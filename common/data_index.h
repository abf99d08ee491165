// Object indices of data.dat. The game addresses its data only by these.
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
    DAT_MENU_MUSIC = 15,
    DAT_MATCH_SOUND = 16,
    DAT_MOVE_SOUND = 17,
    DAT_UNUSED_18 = 18,
    DAT_PANEL_PICTURE = 19,
    DAT_COUNT = 20           // objects in the file, before the end marker
};

// Object kinds as the datafile stores them.
enum {
    OBJECT_BITMAP = DAT_ID('B', 'M', 'P', ' '),
    OBJECT_PALETTE = DAT_ID('P', 'A', 'L', ' '),
    OBJECT_FONT = DAT_ID('F', 'O', 'N', 'T'),
    OBJECT_MIDI = DAT_ID('M', 'I', 'D', 'I'),
    OBJECT_SAMPLE = DAT_ID('S', 'A', 'M', 'P'),
    OBJECT_DATA = DAT_ID('D', 'A', 'T', 'A')
};
