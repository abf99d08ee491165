// The game music follows play when the data file holds the further themes:
// the theme changes on the level thresholds (F12 too) and the danger layer
// comes in and leaves with the board's fill; a data file without them
// plays the first theme as it always has.
#include <gtest/gtest.h>

#include "game/game_music.h"
#include "game_fixture.h"

class MusicFollows : public ::testing::Test {
protected:
    DATAFILE saved[2];
    int stand_in = 0;       // the test platform never reads a piece

    void hold_further_themes()
    {
        saved[0] = game_data[DAT_GAME_MUSIC_2];
        saved[1] = game_data[DAT_GAME_MUSIC_3];
        game_data[DAT_GAME_MUSIC_2] = { &stand_in, OBJECT_MIDI, 0, nullptr };
        game_data[DAT_GAME_MUSIC_3] = { &stand_in, OBJECT_MIDI, 0, nullptr };
    }

    void TearDown() override
    {
        if (saved[0].type) {
            game_data[DAT_GAME_MUSIC_2] = saved[0];
            game_data[DAT_GAME_MUSIC_3] = saved[1];
        }
        release_game_keys();
        null_platform_reset();
    }

    void SetUp() override
    {
        setup_test_game();
        saved[0].type = saved[1].type = 0;
    }

    // Fills the board's top rows with count balls (none in the middle row,
    // so nothing is matched away).
    static void fill_balls(int count)
    {
        for (int r = 0; r < BOARD_ROWS && count > 0; r++)
            for (int c = 0; c < BOARD_COLS && count > 0; c++)
                if (r != MIDDLE_ROW) {
                    board_color[c][r] = (c + r) % 8;
                    count--;
                }
    }

    static std::vector<int> switches()
    {
        std::vector<int> objects;
        for (const played_sound &s : null_music_switches)
            objects.push_back(s.object);
        return objects;
    }
};

TEST_F(MusicFollows, ThemeChangesOnTheLevelThresholds)
{
    hold_further_themes();
    game_run run;
    start_game_run(run);
    clear_board();
    run_frames(run, 3);
    EXPECT_TRUE(switches().empty()) << "level 1 keeps the first theme";
    run.game.level = 6;
    run_frames(run, 3);
    EXPECT_TRUE(switches().empty());
    run.game.level = 7;
    run_frames(run, 3);
    EXPECT_EQ(switches(), (std::vector<int>{ DAT_GAME_MUSIC_2 }));
    run.game.level = 13;
    run_frames(run, 3);
    key[KEY_F12] = 1;
    run_frames(run, 3);
    key[KEY_F12] = 0;
    EXPECT_EQ(switches(), (std::vector<int>{ DAT_GAME_MUSIC_2, DAT_GAME_MUSIC_3 }));
    EXPECT_EQ(null_channel_volume[4], -1) << "an empty board brings no danger layer";
    // The game still plays its first piece the way it always has.
    ASSERT_EQ(null_played.size(), 1u);
    EXPECT_EQ(null_played[0].object, DAT_GAME_MUSIC);
}

TEST_F(MusicFollows, DangerLayerComesInAndLeavesWithTheFill)
{
    hold_further_themes();
    game_run run;
    start_game_run(run);
    clear_board();
    fill_balls(DANGER_ON_BALLS - 1);
    run_frames(run, 10);
    EXPECT_EQ(null_channel_volume[4], -1) << "below the fill";
    fill_balls(DANGER_ON_BALLS);
    run_frames(run, 1);
    EXPECT_EQ(null_channel_volume[4], DANGER_STEP);
    run_frames(run, DANGER_VOLUME / DANGER_STEP);
    EXPECT_EQ(null_channel_volume[4], DANGER_VOLUME) << "in over a second";
    // Between the two fills it stays; below the lower one it leaves.
    clear_board();
    fill_balls(DANGER_OFF_BALLS);
    run_frames(run, 10);
    EXPECT_EQ(null_channel_volume[4], DANGER_VOLUME);
    clear_board();
    fill_balls(DANGER_OFF_BALLS - 1);
    run_frames(run, 5);
    EXPECT_EQ(null_channel_volume[4], DANGER_VOLUME - 5 * DANGER_STEP);
    // The end of the game takes it away at once.
    end_game_music(run.game);
    EXPECT_EQ(null_channel_volume[4], 0);
}

TEST_F(MusicFollows, DataFileWithoutTheFurtherThemesPlaysAsBefore)
{
    ASSERT_FALSE(music_follows_play());
    game_run run;
    start_game_run(run);
    clear_board();
    fill_balls(90);
    run.game.level = 19;
    run_frames(run, 80);
    EXPECT_TRUE(switches().empty());
    for (int v : null_channel_volume)
        EXPECT_EQ(v, -1);
}
