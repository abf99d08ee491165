// The check of the loaded game data: an object of the right kind at every
// index the game reads, and what the game's use of each one needs.
#include "datafile/datafile_check.h"

#include "common/data_index.h"
#include "datafile/reader.h"

// The NAME property of an object, or "".
static std::string object_name(const DATAFILE &object)
{
    const char *name = get_datafile_property((DATAFILE *)&object, DAT_NAME);
    return name ? name : "";
}

// True when the object at index is not the game's but the game's object
// of that name sits elsewhere in the file: the objects were reordered (the
// library's dat tool sorts them by name unless told not to).
static bool moved_elsewhere(const DATAFILE *data, int count, int index)
{
    std::string wanted = DATA_OBJECTS[index].name;
    if (object_name(data[index]) == wanted)
        return false;
    for (int other = 0; other < count; other++)
        if (other != index && object_name(data[other]) == wanted)
            return true;
    return false;
}

bool check_game_data(const DATAFILE *data, std::string &why)
{
    int count = 0;
    while (data[count].type != DAT_END)
        count++;
    if (count < DAT_COUNT) {
        why = "it holds " + std::to_string(count) + " objects, the game needs " + std::to_string(DAT_COUNT);
        return false;
    }
    for (int index = 0; index < DAT_COUNT; index++) {
        if (!DATA_OBJECTS[index].game_reads)
            continue;
        int kind = DATA_OBJECTS[index].kind;
        const DATAFILE &object = data[index];
        std::string where = "object " + std::to_string(index);
        if (object.type != kind || !object.dat) {
            why = where + " is a " + kind_name(object.type) + " object, the game needs " + kind_name(kind);
            if (moved_elsewhere(data, count, index))
                why += ": the objects are not in the game's order (" + where + " should be " +
                       DATA_OBJECTS[index].name + ", the file has " + object_name(object) +
                       " there); the dat tool sorts objects by name unless given -n0, so repack "
                       "the original file keeping its order: dat -c2 -n0 data.dat";
            return false;
        }
        if (kind == OBJECT_BITMAP && !check_picture(object, index, why))
            return false;
        if (index == DAT_GAME_MUSIC && !midi_takes_time((const MIDI *)object.dat))
            return fail(why, where, "game music takes no time at all (every event at time 0), "
                        "so it cannot be played in a loop");
        if (index == DAT_PALETTE && !check_palette(object, where, why))
            return false;
    }
    return true;
}
