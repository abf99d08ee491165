// Where the records table and the name entry put their texts.
#pragma once

enum {
    RECORDS_HEADING_Y = 28,     // "RECORDES", under the title line
    RECORDS_HEADER_Y = 52,      // the column names
    RECORDS_FIRST_ROW_Y = 70,
    RECORDS_ROW_STEP = 15,
    RECORDS_EMPTY_Y = 120,      // "Nenhum recorde ainda"
    RECORDS_NOTE_Y = 226,       // "Recorde nao gravado"
    RECORDS_PANEL_Y = 245,
    RECORDS_MARK_X = 62,        // ">>" before the new line
    RECORDS_RANK_RIGHT = 100,   // right edges of the numbers
    RECORDS_NAME_X = 116,
    RECORDS_POINTS_RIGHT = 330,
    RECORDS_BALLS_RIGHT = 400,
    RECORDS_LEVEL_RIGHT = 460,
    RECORDS_DATE_X = 490,

    ENTRY_HEADING_Y = 50,       // "NOVO RECORDE!"
    ENTRY_POINTS_Y = 75,
    ENTRY_PROMPT_Y = 110,       // "Seu nome:"
    ENTRY_NAME_Y = 135,
    ENTRY_BOX_LEFT = 100,       // repainted every frame
    ENTRY_BOX_TOP = 130,
    ENTRY_BOX_RIGHT = 540,
    ENTRY_BOX_BOTTOM = 155,
    ENTRY_CURSOR_W = 8,
    ENTRY_CURSOR_H = 2,
    ENTRY_CURSOR_GAP = 1,       // between the name and the cursor
    ENTRY_CURSOR_DROP = 12,     // below the name's top: under the letters
    ENTRY_BLINK_FRAMES = 20,    // shown, then hidden as long
    ENTRY_PANEL_Y = 223
};
