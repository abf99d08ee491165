// The arithmetic of the scaled display: the scales chosen for full screen
// and the window on common screens, the changed rectangles found between
// two pictures, and the scaled copy of a rectangle.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

#include "platform/picture_scale.h"

struct scale_case {
    int w, h, full, window;
};

TEST(PictureScale, LargestWholeNumberThatFits)
{
    const scale_case cases[] = {
        { 640, 480, 1, 1 },   { 800, 600, 1, 1 },   { 1024, 768, 1, 1 },  { 1280, 960, 2, 1 },
        { 1366, 768, 1, 1 },  { 1920, 1080, 2, 2 }, { 1920, 1200, 2, 2 }, { 2560, 1440, 3, 2 },
        { 3840, 2160, 4, 4 }, { 320, 200, 1, 1 },
    };
    for (const scale_case &c : cases) {
        EXPECT_EQ(full_screen_scale(c.w, c.h, 640, 480), c.full) << c.w << "x" << c.h;
        EXPECT_EQ(window_scale(c.w, c.h, 640, 480), c.window) << c.w << "x" << c.h;
    }
}

class ChangedRects : public ::testing::Test {
protected:
    BITMAP *now = nullptr, *before = nullptr;
    std::vector<picture_rect> rects;

    void SetUp() override
    {
        if (!system_driver)
            install_allegro(SYSTEM_NONE, &errno, atexit);
        now = create_bitmap_ex(8, 640, 480);
        before = create_bitmap_ex(8, 640, 480);
        clear_to_color(now, 7);
        clear_to_color(before, 7);
    }
    void TearDown() override
    {
        destroy_bitmap(now);
        destroy_bitmap(before);
    }

    // Every pixel that differs lies in one of the rectangles.
    bool all_changes_covered()
    {
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                if (getpixel(now, x, y) == getpixel(before, x, y))
                    continue;
                bool in = false;
                for (const picture_rect &r : rects)
                    in |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                if (!in)
                    return false;
            }
        return true;
    }
};

TEST_F(ChangedRects, NoneWhenNothingChanged)
{
    find_changed_rects(now, before, rects);
    EXPECT_TRUE(rects.empty());
}

// The game's frame: the board and the score panel, apart on the same rows,
// give two rectangles of whole cells; one pixel gives its cell.
TEST_F(ChangedRects, BoardAndPanelAreTwoRectangles)
{
    rectfill(now, 250, 90, 389, 389, 3);
    rectfill(now, 60, 115, 179, 179, 4);
    find_changed_rects(now, before, rects);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_TRUE(all_changes_covered());
    long area = 0;
    for (const picture_rect &r : rects)
        area += (long)r.w * r.h;
    EXPECT_LE(area, 160L * 320 + 144 * 80);

    clear_to_color(now, 7);
    putpixel(now, 639, 479, 1);
    find_changed_rects(now, before, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, 624);
    EXPECT_EQ(rects[0].y, 464);
    EXPECT_EQ(rects[0].w, 16);
    EXPECT_EQ(rects[0].h, 16);
}

// Changes of any shape, the corners and a diagonal included, are covered.
TEST_F(ChangedRects, EveryChangedPixelIsCovered)
{
    for (int i = 0; i < 480; i += 7)
        putpixel(now, i * 640 / 480, i, 9);
    circlefill(now, 320, 240, 50, 2);
    putpixel(now, 0, 0, 1);
    find_changed_rects(now, before, rects);
    EXPECT_TRUE(all_changes_covered());
}

TEST(ScaleRect, EachPixelBecomesASquare)
{
    if (!system_driver)
        install_allegro(SYSTEM_NONE, &errno, atexit);
    BITMAP *src = create_bitmap_ex(8, 640, 480);
    BITMAP *dst = create_bitmap_ex(8, 640 * 3, 480 * 3);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            putpixel(src, x, y, (x * 7 + y * 13) & 255);
    clear_to_color(dst, 0);
    picture_rect r = { 16, 32, 48, 16 };
    scale_rect(src, dst, r, 3);
    for (int y = 0; y < 480 * 3; y++)
        for (int x = 0; x < 640 * 3; x++) {
            bool in = x >= r.x * 3 && x < (r.x + r.w) * 3 && y >= r.y * 3 && y < (r.y + r.h) * 3;
            ASSERT_EQ(getpixel(dst, x, y), in ? getpixel(src, x / 3, y / 3) : 0) << x << "," << y;
        }
    destroy_bitmap(src);
    destroy_bitmap(dst);
}
