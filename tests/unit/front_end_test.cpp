// The front end frame by frame on the test platform: the menu loop with
// scripted keys, the pictures it composes, the music, and every rest and
// fade that the intro, the menu and the information screens ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/colors.h"
#include "game_fixture.h"
#include "screens/screens.h"

namespace {

const int MENU_AREA_X0 = 100, MENU_AREA_X1 = 550;   // the repainted menu rows
const int MENU_AREA_Y0 = 240, MENU_AREA_Y1 = 400;

// The menu's picture state in one composed frame: the chosen item (from
// the rows that hold the outline colour) and the outer ink of the two
// bracket groups.
struct menu_picture {
    int item;
    int left_x, right_x;
};

menu_picture read_menu_picture(const std::vector<unsigned char> &pixels)
{
    menu_picture seen = { 0, 640, -1 };
    int top = -1;
    for (int y = MENU_AREA_Y0; y <= MENU_AREA_Y1 && top < 0; y++)
        for (int x = MENU_AREA_X0; x <= MENU_AREA_X1; x++)
            if (pixels[y * 640 + x] == COLOR_OUTLINE) {
                top = y;
                break;
            }
    if (top < 0)
        return seen;
    // labels sit at y = 240 + 20 * item; the outline starts a row above
    seen.item = (top + 1 - 240 + 10) / 20;
    for (int y = top; y < top + 12; y++)
        for (int x = MENU_AREA_X0; x <= MENU_AREA_X1; x++)
            if (pixels[y * 640 + x] == COLOR_OUTLINE) {
                seen.left_x = std::min(seen.left_x, x);
                seen.right_x = std::max(seen.right_x, x);
            }
    return seen;
}

// Columns of the first and last ink of a text in the test font.
void ink_columns(const char *text, int &first, int &last)
{
    BITMAP *b = create_bitmap_ex(8, 64, 16);
    clear_bitmap(b);
    textout_ex(b, font, text, 0, 0, 1, -1);
    first = 64;
    last = -1;
    for (int x = 0; x < 64; x++)
        for (int y = 0; y < 16; y++)
            if (getpixel(b, x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    destroy_bitmap(b);
}

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_program();
        key[KEY_ENTER] = 0;
    }
    void TearDown() override
    {
        release_game_keys();
        key[KEY_ENTER] = 0;
        null_platform_reset();
    }
};

null_key_event typed(int frame, int scancode) { return { frame, NULL_KEY_TYPED, scancode << 8 }; }
null_key_event held(int frame, int scancode) { return { frame, NULL_KEY_DOWN, scancode }; }

} // namespace

// One key of the buffer is read in each frame, the selection stops at the
// first and the last item, and only a held Enter chooses: an Enter typed
// into the buffer is read as a key and does nothing.
TEST_F(FrontEnd, MenuReadsOneBufferedKeyPerFrameAndChoosesOnAHeldEnter)
{
    struct menu_case {
        const char *name;
        std::vector<null_key_event> script;
        std::vector<int> items;         // the item shown in each frame
        int chosen;
    };
    const menu_case cases[] = {
        { "six downs stop at the last item",
          { typed(0, KEY_DOWN), typed(0, KEY_DOWN), typed(0, KEY_DOWN), typed(0, KEY_DOWN),
            typed(0, KEY_DOWN), typed(0, KEY_DOWN), held(8, KEY_ENTER) },
          { 1, 2, 3, 4, 5, 5, 5, 5 }, 5 },
        { "up at the first item stays there",
          { typed(0, KEY_UP), typed(0, KEY_UP), typed(0, KEY_DOWN), held(4, KEY_ENTER) },
          { 1, 1, 1, 2 }, 2 },
        { "a typed Enter chooses nothing",
          { typed(0, KEY_ENTER), typed(2, KEY_DOWN), held(4, KEY_ENTER) },
          { 1, 1, 2, 2 }, 2 },
        { "Enter held from the start chooses item 1 at once",
          { held(0, KEY_ENTER) },
          { 1 }, 1 },
    };
    for (const menu_case &tc : cases) {
        SCOPED_TRACE(tc.name);
        null_platform_reset();
        key[KEY_ENTER] = 0;
        null_key_script = tc.script;
        null_keep_pictures = 50;
        EXPECT_EQ(choose_menu_item(), tc.chosen);
        std::vector<int> items;
        for (const std::vector<unsigned char> &p : null_pictures)
            items.push_back(read_menu_picture(p).item);
        EXPECT_EQ(items, tc.items);
    }
}

// The brackets breathe: 4, 3, 2, 1 pixels from their place, out again to
// 6, and back, one step a frame; the two groups move as mirror images.
TEST_F(FrontEnd, MenuBracketsPulse)
{
    const int pulse[] = { 4, 3, 2, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 2 };
    const int frames = sizeof pulse / sizeof pulse[0];
    null_key_script = { held(frames, KEY_ENTER) };
    null_keep_pictures = frames;
    EXPECT_EQ(choose_menu_item(), 1);
    ASSERT_EQ((int)null_pictures.size(), frames);
    int left_first, left_last, right_first, right_last;
    ink_columns("(((", left_first, left_last);
    ink_columns(")))", right_first, right_last);
    for (int i = 0; i < frames; i++) {
        menu_picture seen = read_menu_picture(null_pictures[i]);
        EXPECT_EQ(seen.left_x, 245 - pulse[i] + left_first) << "frame " << i + 1;
        EXPECT_EQ(seen.right_x, 380 + pulse[i] + right_last) << "frame " << i + 1;
    }
}

// The intro: a moment of black, the picture faded in slowly, four seconds
// on screen, a slow fade out, then black at once and a short rest.
TEST_F(FrontEnd, IntroRestsAndFades)
{
    show_intro();
    const std::vector<null_wait> want = {
        { NULL_REST, 250 }, { NULL_FADE_OUT, 64 }, { NULL_FADE_IN, 1 }, { NULL_REST, 4000 },
        { NULL_FADE_OUT, 1 }, { NULL_FADE_IN, 64 }, { NULL_REST, 100 },
    };
    EXPECT_EQ(null_waits, want);
    EXPECT_TRUE(null_played.empty());
}

// A whole front end: the credits item, the menu shown again with Enter
// still held (item 1 at its first frame), a game ended by Esc, its
// credits. The menu music starts once, not looped, and stops for the game;
// every wait on the way has its length.
TEST_F(FrontEnd, MenuAfterCreditsStartsTheGameOnAHeldEnter)
{
    null_key_script = { typed(0, KEY_DOWN), typed(0, KEY_DOWN), held(3, KEY_ENTER), held(5, KEY_ESC) };
    run_menu();

    const null_wait frame = { NULL_WAIT_FRAME, 0 };
    const std::vector<null_wait> menu_screen = { { NULL_FADE_OUT, 64 }, { NULL_FADE_IN, 1 }, { NULL_REST, 50 } };
    const std::vector<null_wait> info_screen = {
        { NULL_FADE_OUT, 1 }, { NULL_FADE_IN, 1 }, { NULL_WAIT_KEY, 0 }, { NULL_FADE_OUT, 1 }
    };
    std::vector<null_wait> want = menu_screen;
    want.insert(want.end(), 3, frame);                  // items 1, 2, 3; Enter on 3
    want.insert(want.end(), info_screen.begin(), info_screen.end());
    want.insert(want.end(), menu_screen.begin(), menu_screen.end());
    want.push_back(frame);                              // Enter still held: item 1
    want.push_back({ NULL_FADE_OUT, 64 });              // the game's set-up
    want.push_back({ NULL_FADE_IN, 1 });
    want.insert(want.end(), 12, { NULL_REST, 250 });    // six flashes of the start text
    want.push_back(frame);                              // Esc seen in the first frame
    want.insert(want.end(), 241, frame);                // the slide-out
    want.insert(want.end(), info_screen.begin(), info_screen.end());
    EXPECT_EQ(null_waits, want);

    ASSERT_GE(null_played.size(), 3u);
    EXPECT_TRUE(null_played[0].is_midi);
    EXPECT_EQ(null_played[0].object, DAT_MENU_MUSIC);
    EXPECT_EQ(null_played[0].volume, 0) << "the menu music plays once";
    EXPECT_EQ(null_played[1].object, -1) << "stopped for the game";
    EXPECT_EQ(null_played[1].frame, 4);
    EXPECT_EQ(null_played[2].object, DAT_GAME_MUSIC);
    int menu_music = 0;
    for (const played_sound &s : null_played)
        menu_music += s.is_midi && s.object == DAT_MENU_MUSIC;
    EXPECT_EQ(menu_music, 1);
}

// Both information screens wait for a key typed after they appear: what
// was in the buffer before is dropped, the key they waited for is taken.
TEST_F(FrontEnd, InformationScreensDropEarlierKeys)
{
    for (void (*screen_fn)() : { show_credits, show_instructions }) {
        null_platform_reset();
        null_key_buffer = { KEY_A << 8, KEY_B << 8 };
        screen_fn();
        EXPECT_TRUE(null_key_buffer.empty());
        const std::vector<null_wait> want = {
            { NULL_FADE_OUT, 1 }, { NULL_FADE_IN, 1 }, { NULL_WAIT_KEY, 0 }, { NULL_FADE_OUT, 1 }
        };
        EXPECT_EQ(null_waits, want);
    }
}
