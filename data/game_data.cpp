// The game's data: each object of the table in common/data_index.h made by
// its builder, then written to data.dat in the table's order.
#include "data/game_data.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/data_index.h"
#include "data/builder.h"
#include "data/datafile_writer.h"
#include "data/sound_data.h"

// What the pictures are made from, made once for every object.
struct game_data_parts {
    PALETTE palette;
    FONT *font;
    std::vector<uint8_t> game_music, menu_music, game_music_2, game_music_3;
};

// A picture as a bitmap object, or nothing when it is not the size the
// screens are laid out for; the bitmap is freed.
static std::vector<uint8_t> picture(const data_object &entry, BITMAP *bmp)
{
    std::vector<uint8_t> bytes;
    if (bmp->w == entry.w && bmp->h == entry.h)
        bytes = bitmap_object(bmp);
    destroy_bitmap(bmp);
    return bytes;
}

// The event sounds as a nested file, in the order of their EVENT_* index.
static std::vector<uint8_t> event_sounds()
{
    const struct { const char *name; sample_data (*make)(); } sounds[EVENT_SOUND_COUNT] = {
        { "GAME_START", make_start_sample }, { "LEVEL_UP", make_level_sample },
        { "GAME_END", make_end_sample }, { "REFUSED", make_refused_sample },
        { "MENU_MOVE", make_menu_move_sample }, { "MENU_CONFIRM", make_menu_confirm_sample },
        { "BIG_MATCH", make_big_match_sample }
    };
    std::vector<datafile_object> objects;
    for (const auto &s : sounds)
        objects.push_back({ OBJECT_SAMPLE, s.name, sample_object(s.make()) });
    return nested_file_object(objects);
}

// The contents of one object of the table; the spare objects hold their
// own name as a small marker.
static std::vector<uint8_t> object_contents(const data_object &entry, const game_data_parts &parts)
{
    int index = entry.index;
    if (index >= DAT_BALL_0 && index <= DAT_BALL_7)
        return picture(entry, make_ball(index - DAT_BALL_0));
    switch (index) {
    case DAT_TILE: return picture(entry, make_tile());
    case DAT_PALETTE: return palette_object(parts.palette);
    case DAT_SPLASH: return picture(entry, make_splash(parts.font));
    case DAT_FONT: return font_object(parts.font);
    case DAT_GAME_MUSIC: return midi_object(parts.game_music);
    case DAT_MENU_MUSIC: return midi_object(parts.menu_music);
    case DAT_GAME_MUSIC_2: return midi_object(parts.game_music_2);
    case DAT_GAME_MUSIC_3: return midi_object(parts.game_music_3);
    case DAT_MATCH_SOUND: return sample_object(make_match_sample());
    case DAT_MOVE_SOUND: return sample_object(make_move_sample());
    case DAT_PANEL_PICTURE: return picture(entry, make_panel_picture());
    case DAT_EVENT_SOUNDS: return event_sounds();
    default: return std::vector<uint8_t>(entry.name, entry.name + std::strlen(entry.name));
    }
}

int write_game_data(const char *dir)
{
    game_data_parts parts;
    make_palette(parts.palette);
    parts.font = make_font();
    if (!parts.font)
        return -1;
    parts.game_music = make_game_music();
    parts.menu_music = make_menu_music();
    parts.game_music_2 = make_game_music_2();
    parts.game_music_3 = make_game_music_3();

    std::vector<datafile_object> objects;
    for (const data_object &entry : DATA_OBJECTS)
        objects.push_back({ entry.kind, entry.name, object_contents(entry, parts) });
    destroy_font(parts.font);

    for (const datafile_object &o : objects)
        if (o.data.empty())
            return -1;

    std::string base(dir);
    if (write_datafile((base + "/data.dat").c_str(), objects) != 0)
        return -1;
    if (write_file_bytes((base + "/game.mid").c_str(), parts.game_music) != 0)
        return -1;
    if (write_file_bytes((base + "/menu.mid").c_str(), parts.menu_music) != 0)
        return -1;
    if (write_file_bytes((base + "/game2.mid").c_str(), parts.game_music_2) != 0)
        return -1;
    if (write_file_bytes((base + "/game3.mid").c_str(), parts.game_music_3) != 0)
        return -1;
    return 0;
}
