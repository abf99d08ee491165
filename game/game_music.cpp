// The game music following play (see game_music.h).
#include "game/game_music.h"

#include "common/data_index.h"
#include "common/globals.h"
#include "game/board.h"
#include "platform/platform.h"

enum { DANGER_MIDI_CHANNEL = 4 };   // channel 5, where every theme keeps its layer

static bool holds_midi(int index)
{
    return game_data && game_data[index].type == OBJECT_MIDI && game_data[index].dat;
}

bool music_follows_play()
{
    return holds_midi(DAT_GAME_MUSIC_2) && holds_midi(DAT_GAME_MUSIC_3);
}

// The theme of a level: 0 (object 12) up to level 6, then 1 and 2.
static int theme_of_level(int level)
{
    if (level >= THEME_LEVEL_3)
        return 2;
    if (level >= THEME_LEVEL_2)
        return 1;
    return 0;
}

static int balls_on_board()
{
    int n = 0;
    for (int c = 0; c < BOARD_COLS; c++)
        for (int r = 0; r < BOARD_ROWS; r++)
            n += board_color[c][r] >= 0;
    return n;
}

void follow_game_music(game_state &game)
{
    if (!music_follows_play())
        return;
    int theme = theme_of_level(game.level);
    if (theme != game.music_theme) {
        game.music_theme = theme;
        platform_switch_midi_at_bar(DAT_GAME_MUSIC + theme);
    }
    // In above one fill, out below a lower one, so that a board hovering
    // at the edge does not switch it on and off.
    int balls = balls_on_board();
    if (balls >= DANGER_ON_BALLS)
        game.danger = 1;
    else if (balls < DANGER_OFF_BALLS)
        game.danger = 0;
    int target = game.danger ? DANGER_VOLUME : 0;
    int volume = game.danger_volume;
    if (volume < target)
        volume = volume + DANGER_STEP < target ? volume + DANGER_STEP : target;
    else if (volume > target)
        volume = volume - DANGER_STEP > target ? volume - DANGER_STEP : target;
    if (volume != game.danger_volume) {
        game.danger_volume = volume;
        platform_set_music_channel_volume(DANGER_MIDI_CHANNEL, volume);
    }
}

void end_game_music(game_state &game)
{
    if (!music_follows_play() || game.danger_volume == 0)
        return;
    game.danger = 0;
    game.danger_volume = 0;
    platform_set_music_channel_volume(DANGER_MIDI_CHANNEL, 0);
}
