// The pause and the music switch, frame by frame: P, Pause or a lost focus
// stop the game under a cover until P or Pause again, and the game then
// goes on exactly as one that was never paused; Esc in a pause ends the
// game; M switches the music in the game, in a pause and in the menu.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/colors.h"
#include "game/pause.h"
#include "game_fixture.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace {

const int P_TYPED = KEY_P << 8 | 'p', M_TYPED = KEY_M << 8 | 'm';

// Everything a frame can change: the record, the board, the sounds so far
// (without the music's pause and its end) and the composed picture.
struct game_snapshot {
    game_state game;
    int color[BOARD_COLS][BOARD_ROWS], offset[BOARD_COLS][BOARD_ROWS];
    std::vector<frame_sound> sounds;
    std::vector<unsigned char> picture;
};

bool same_sounds(const std::vector<frame_sound> &a, const std::vector<frame_sound> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        const played_sound &x = a[i].sound, &y = b[i].sound;
        if (a[i].frame != b[i].frame || x.object != y.object || x.volume != y.volume || x.frequency != y.frequency)
            return false;
    }
    return true;
}

bool operator==(const game_snapshot &a, const game_snapshot &b)
{
    return std::memcmp(&a.game, &b.game, sizeof a.game) == 0 && std::memcmp(a.color, b.color, sizeof a.color) == 0
        && std::memcmp(a.offset, b.offset, sizeof a.offset) == 0 && same_sounds(a.sounds, b.sounds)
        && a.picture == b.picture;
}

std::vector<unsigned char> pixels_of(BITMAP *bmp)
{
    std::vector<unsigned char> p;
    for (int y = 0; y < bmp->h; y++)
        p.insert(p.end(), bmp->line[y], bmp->line[y] + bmp->w);
    return p;
}

game_snapshot snapshot(const game_run &run)
{
    game_snapshot s;
    s.game = run.game;
    std::memcpy(s.color, board_color, sizeof s.color);
    std::memcpy(s.offset, board_offset, sizeof s.offset);
    for (const frame_sound &f : run.sounds)
        if (f.sound.object != NULL_MUSIC_PAUSED && f.sound.object != NULL_MUSIC_RESUMED)
            s.sounds.push_back(f);
    s.picture = pixels_of(screen);
    return s;
}

// Keys held in game frame f: the moves in turn, so that columns rotate,
// the row turns and matches happen.
void hold_keys_for(int f)
{
    static const int keys[6] = { KEY_UP, KEY_SPACE, KEY_RIGHT, KEY_DOWN, KEY_LEFT, KEY_SPACE };
    for (int k : keys)
        key[k] = 0;
    key[keys[(f / 23) % 6]] = 1;
}

// Plays frames up to game frame last, holding the keys of each frame; the
// snapshot after every frame is kept.
void play_to(game_run &run, int last, std::vector<game_snapshot> *after)
{
    while (run.frame < last) {
        hold_keys_for(run.frame + 1);
        run_frames(run, 1);
        if (after)
            after->push_back(snapshot(run));
    }
}

// How a pause starts and how it ends, in script events at the frame wait
// on which the pause starts (0) and ends (length).
struct pause_way {
    const char *name;
    std::vector<null_key_event> start, end;
};

class Pause : public ::testing::Test {
protected:
    void SetUp() override { start_test_program(); }
    void TearDown() override
    {
        release_game_keys();
        key[KEY_PAUSE] = 0;
        key[KEY_P] = 0;
        key[KEY_M] = 0;
    }
};

} // namespace

// A pause of N frames, started and ended every way, in the middle of a
// game with moves running: during it nothing of the game changes and the
// board area shows the cover, the same on every frame, with the music
// paused; after it every frame (record, board, sounds, picture) is the
// same as in the game that was never paused.
TEST_F(Pause, PausedGameGoesOnAsIfNeverPaused)
{
    const int at = 250, length = 40, after = 200;
    game_run plain;
    start_game_run(plain);
    std::vector<game_snapshot> unpaused;
    play_to(plain, at + after, &unpaused);

    auto typed = [](int f, int k) { return null_key_event { f, NULL_KEY_TYPED, k }; };
    const pause_way ways[] = {
        { "P, then P", { typed(0, P_TYPED) }, { typed(length, P_TYPED) } },
        { "Pause, then Pause", { { 0, NULL_KEY_DOWN, KEY_PAUSE } }, { { length, NULL_KEY_UP, KEY_PAUSE } } },
        { "focus lost, then P", { { 0, NULL_FOCUS_LOST, 0 } }, { typed(length, P_TYPED) } },
        { "Pause, focus lost (all keys let go), then P",
          { { 0, NULL_KEY_DOWN, KEY_PAUSE } },
          { { 10, NULL_FOCUS_LOST, 0 }, { 10, NULL_KEY_UP, KEY_PAUSE }, typed(length, P_TYPED) } },
        { "P held and repeated, let go, then P",
          { { 0, NULL_KEY_DOWN, KEY_P }, typed(0, P_TYPED) },
          { typed(5, P_TYPED), typed(9, P_TYPED), { 12, NULL_KEY_UP, KEY_P }, typed(length, P_TYPED) } },
        { "P, M twice, then P", { typed(0, P_TYPED) }, { typed(7, M_TYPED), typed(15, M_TYPED), typed(length, P_TYPED) } },
    };
    for (const pause_way &way : ways) {
        SCOPED_TRACE(way.name);
        game_run run;
        start_game_run(run);
        play_to(run, at - 1, nullptr);
        // The pause starts at the end of game frame `at`, after its wait
        // (number start); the pause's waits follow.
        int start = null_frames_waited + 1;
        for (null_key_event e : way.start) {
            e.frame += start;
            null_key_script.push_back(e);
        }
        for (null_key_event e : way.end) {
            e.frame += start;
            null_key_script.push_back(e);
        }
        int clock_starts = null_frame_clock_starts;
        null_keep_pictures = length + 5;     // from the paused frame's wait on
        const size_t first_pause_wait = 1;
        hold_keys_for(at);
        run_frames(run, 1);

        EXPECT_EQ(null_frames_waited, start + length) << "the frames of the pause";
        EXPECT_EQ(null_frame_clock_starts, clock_starts + 1) << "the frame clock starts again after the pause";
        game_snapshot paused = snapshot(run);
        paused.picture = unpaused[at - 1].picture;  // the screen still shows the cover
        EXPECT_TRUE(paused == unpaused[at - 1]) << "the paused frame";
        EXPECT_FALSE(null_music_paused);
        EXPECT_FALSE(null_music_muted);
        std::vector<int> music;
        for (const frame_sound &f : run.sounds)
            if (f.sound.object == NULL_MUSIC_PAUSED || f.sound.object == NULL_MUSIC_RESUMED)
                music.push_back(f.sound.frame - start);
        EXPECT_EQ(music, (std::vector<int> { 0, length })) << "the music paused at the start, on again at the end";

        // What showed during the pause: the cover over the board area, no
        // ball, the same on every frame; the score panel as it was.
        ASSERT_GE(null_screens.size(), first_pause_wait + length);
        const std::vector<unsigned char> &cover = null_screens[first_pause_wait];
        for (int i = 1; i < length; i++)
            EXPECT_TRUE(null_screens[first_pause_wait + i] == cover) << "pause frame " << i;
        BITMAP *shown = create_bitmap_ex(8, 640, 480);
        for (int y = 0; y < 480; y++)
            std::memcpy(shown->line[y], &cover[(size_t)y * 640], 640);
        EXPECT_TRUE(balls_drawn(shown, BOARD_X, BOARD_Y, BOARD_W, BOARD_H).empty());
        int outline = 0, tiles = 0;
        for (int y = BOARD_Y; y < BOARD_Y + BOARD_H; y++)
            for (int x = BOARD_X; x < BOARD_X + BOARD_W; x++) {
                outline += getpixel(shown, x, y) == COLOR_OUTLINE;
                tiles += getpixel(shown, x, y) == TEST_TILE_MARK;
            }
        EXPECT_GT(tiles, BOARD_COLS * BOARD_ROWS - 10) << "a tile on every cell (the texts hide a few marks)";
        EXPECT_GT(outline, 100) << "the outlined texts";
        EXPECT_TRUE(panel_shows(shown, unpaused[at - 1].game.score, unpaused[at - 1].game.balls_cleared,
                                unpaused[at - 1].game.level));
        destroy_bitmap(shown);

        std::vector<game_snapshot> resumed;
        play_to(run, at + after, &resumed);
        for (int i = 0; i < after; i++)
            ASSERT_TRUE(resumed[i] == unpaused[at + i]) << "game frame " << at + 1 + i << " after the pause";
    }
}

// Esc held in a pause ends the game: the slide-out follows, of the covered
// picture, and play_game returns; the music goes on for the credits.
TEST_F(Pause, EscInAPauseEndsTheGame)
{
    null_key_script = { { 100, NULL_KEY_TYPED, P_TYPED }, { 130, NULL_KEY_DOWN, KEY_ESC } };
    null_keep_pictures = 400;
    play_game();
    EXPECT_EQ(null_frames_waited, 130 + 241) << "100 game frames, 30 paused, the slide-out";
    EXPECT_FALSE(null_music_paused);
    BITMAP *first_slide = create_bitmap_ex(8, 640, 480);
    const std::vector<unsigned char> &p = null_screens[null_waits.size() - 241];
    for (int y = 0; y < 480; y++)
        std::memcpy(first_slide->line[y], &p[(size_t)y * 640], 640);
    EXPECT_TRUE(balls_drawn(first_slide, BOARD_X, BOARD_Y, BOARD_W, BOARD_H).empty()) << "the board stays covered";
    destroy_bitmap(first_slide);
    EXPECT_EQ(getpixel(screen, 320, 240), 0);
}

// M switches the music off and on in the game, and the switch lasts: a
// muted menu leaves the game's music muted, and a pause leaves it as it
// is. The game itself does not notice M.
TEST_F(Pause, MSwitchesTheMusicForTheRestOfTheRun)
{
    // In the menu: M, then Enter; the game starts muted.
    null_key_script = { { 3, NULL_KEY_TYPED, M_TYPED }, { 6, NULL_KEY_DOWN, KEY_ENTER } };
    EXPECT_EQ(choose_menu_item(), 1);
    key[KEY_ENTER] = 0;
    EXPECT_TRUE(null_music_muted);
    EXPECT_TRUE(platform_music_muted());

    game_run plain, switched;
    start_game_run(plain);
    play_to(plain, 300, nullptr);
    game_snapshot want = snapshot(plain);

    start_game_run(switched);
    platform_set_music_muted(true);
    null_key_script = { { 50, NULL_KEY_TYPED, M_TYPED }, { 120, NULL_KEY_TYPED, M_TYPED },
                        { 121, NULL_KEY_TYPED, M_TYPED } };
    play_to(switched, 49, nullptr);
    EXPECT_TRUE(null_music_muted);
    play_to(switched, 50, nullptr);
    EXPECT_FALSE(null_music_muted) << "on at the end of the frame of the first M";
    play_to(switched, 120, nullptr);
    EXPECT_TRUE(null_music_muted);
    play_to(switched, 121, nullptr);
    EXPECT_FALSE(null_music_muted) << "two presses in two frames, two switches";
    play_to(switched, 300, nullptr);
    EXPECT_TRUE(snapshot(switched) == want);
}
