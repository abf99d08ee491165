/*
 * Holds the program-wide state and gives typed views of the loaded data by casting each object's
 * dat pointer. The plain accessors need game_data set first; the event-sound lookup also copes
 * with missing data.
 */
#include "common/globals.h"
#include "common/data_index.h"

// Set by main() first thing at start-up.
int screen_w;
int screen_h;
int color_depth;

DATAFILE *game_data = nullptr;
BITMAP *back_buffer = nullptr;
BITMAP *background = nullptr;
BITMAP *background_save = nullptr;

BITMAP *data_bitmap(int index)
{
    return (BITMAP *)game_data[index].dat;
}

FONT *data_font()
{
    return (FONT *)game_data[DAT_FONT].dat;
}

RGB *data_palette()
{
    return (RGB *)game_data[DAT_PALETTE].dat;
}

SAMPLE *data_event_sample(int sound)
{
    if (!game_data || sound < 0)
        return nullptr;
    const DATAFILE &sounds = game_data[DAT_EVENT_SOUNDS];
    if (sounds.type != OBJECT_FILE || !sounds.dat)
        return nullptr;
    const DATAFILE *inner = (const DATAFILE *)sounds.dat;
    // Walks to the end marker instead of indexing directly, since the nested file may hold fewer
    // sounds.
    for (int i = 0; inner[i].type != DAT_END; i++)
        if (i == sound)
            return inner[i].type == OBJECT_SAMPLE ? (SAMPLE *)inner[i].dat : nullptr;
    return nullptr;
}
