// The arithmetic of showing the picture scaled.
#include "platform/picture_scale.h"

#include <algorithm>
#include <cstring>

int full_screen_scale(int display_w, int display_h, int w, int h)
{
    return std::max(1, std::min(display_w / w, display_h / h));
}

int window_scale(int display_w, int display_h, int w, int h)
{
    return std::max(1, std::min((display_w - WINDOW_ROOM_W) / w, (display_h - WINDOW_ROOM_H) / h));
}

void find_changed_rects(BITMAP *now, BITMAP *before, std::vector<picture_rect> &out)
{
    out.clear();
    int cols = (now->w + CHANGE_CELL - 1) / CHANGE_CELL;
    int rows = (now->h + CHANGE_CELL - 1) / CHANGE_CELL;
    // Which cells changed: whole rows compared first, as most rows of a
    // frame are as they were; a row that differs, cell by cell.
    std::vector<char> changed((size_t)cols * rows, 0);
    for (int y = 0; y < now->h; y++) {
        const unsigned char *a = now->line[y], *b = before->line[y];
        if (memcmp(a, b, now->w) == 0)
            continue;
        char *cells = &changed[(size_t)(y / CHANGE_CELL) * cols];
        for (int cx = 0; cx < cols; cx++) {
            int x = cx * CHANGE_CELL;
            if (!cells[cx] && memcmp(a + x, b + x, std::min(CHANGE_CELL, now->w - x)) != 0)
                cells[cx] = 1;
        }
    }
    // One span [first, end) of changed cells per run on each row; a span
    // that has the same ends as one on the row above grows that rectangle.
    struct span {
        int first, end, rect;
    };
    std::vector<span> above, here;
    for (int cy = 0; cy < rows; cy++) {
        const char *cells = &changed[(size_t)cy * cols];
        here.clear();
        for (int cx = 0; cx < cols;) {
            if (!cells[cx]) {
                cx++;
                continue;
            }
            int first = cx;
            while (cx < cols && cells[cx])
                cx++;
            int rect = -1;
            for (const span &s : above)
                if (s.first == first && s.end == cx)
                    rect = s.rect;
            if (rect < 0) {
                rect = (int)out.size();
                out.push_back({ first * CHANGE_CELL, cy * CHANGE_CELL, (cx - first) * CHANGE_CELL, 0 });
            }
            out[rect].h = (cy + 1) * CHANGE_CELL - out[rect].y;
            here.push_back({ first, cx, rect });
        }
        above.swap(here);
    }
    for (picture_rect &r : out) {
        r.w = std::min(r.w, now->w - r.x);
        r.h = std::min(r.h, now->h - r.y);
    }
}

void scale_rect(BITMAP *src, BITMAP *dst, const picture_rect &r, int scale)
{
    for (int y = r.y; y < r.y + r.h; y++) {
        const unsigned char *from = src->line[y] + r.x;
        unsigned char *to = dst->line[y * scale] + r.x * scale;
        for (int x = 0; x < r.w; x++) {
            memset(to, from[x], scale);
            to += scale;
        }
        for (int copy = 1; copy < scale; copy++)
            memcpy(dst->line[y * scale + copy] + r.x * scale, dst->line[y * scale] + r.x * scale,
                   (size_t)r.w * scale);
    }
}
