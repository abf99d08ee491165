// Text helpers. All text uses the game font on a transparent background.
#pragma once

enum {
    TEXT_PLAIN = 0,
    TEXT_OUTLINED = 1,          // outline in COLOR_OUTLINE
    TEXT_OUTLINED_GO = 2        // outline in COLOR_OUTLINE_GO
};

int centered_text_x(const char *text);
void draw_centered_text(const char *text, int y, int style);
void draw_outlined_text(const char *text, int x, int y);
