#include "common/text.h"

#include "common/colors.h"
#include "common/globals.h"

// x that centres text on the screen; both halvings truncate toward zero.
int centered_text_x(const char *text)
{
    return screen_w / 2 - text_length(data_font(), text) / 2;
}

// Draws text in outline_color at the eight neighbours of (x, y), then the
// text itself in COLOR_TEXT.
static void draw_text_with_outline(const char *text, int x, int y, int outline_color)
{
    static const int dx[8] = { -1, 1, 0, 0, -1, -1, 1, 1 };
    static const int dy[8] = { 0, 0, -1, 1, -1, 1, -1, 1 };
    FONT *f = data_font();
    if (outline_color >= 0)
        for (int i = 0; i < 8; i++)
            textout_ex(back_buffer, f, text, x + dx[i], y + dy[i], outline_color, -1);
    textout_ex(back_buffer, f, text, x, y, COLOR_TEXT, -1);
}

void draw_centered_text(const char *text, int y, int style)
{
    int outline = -1;
    if (style == TEXT_OUTLINED)
        outline = COLOR_OUTLINE;
    else if (style == TEXT_OUTLINED_GO)
        outline = COLOR_OUTLINE_GO;
    draw_text_with_outline(text, centered_text_x(text), y, outline);
}

void draw_outlined_text(const char *text, int x, int y)
{
    draw_text_with_outline(text, x, y, COLOR_OUTLINE);
}
