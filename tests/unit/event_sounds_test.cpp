// The sound of every event through the platform: the start of a game, a
// level rise (F12 too), the end of a game, a refused move, the long runs,
// the menu's moves and choice; and the data file's nested file of them,
// silent where a file lacks a sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/globals.h"
#include "platform/platform.h"
#include "game_fixture.h"
#include "screens/screens.h"

// The event sounds played, as (event, volume, frequency), all at the
// centre.
struct event_heard {
    int event, volume, frequency;
    bool operator==(const event_heard &o) const
    {
        return event == o.event && volume == o.volume && frequency == o.frequency;
    }
};

static std::vector<event_heard> events_heard(size_t from = 0)
{
    std::vector<event_heard> heard;
    for (size_t i = from; i < null_events_played.size(); i++) {
        EXPECT_EQ(null_events_played[i].pan, SOUND_PAN_CENTRE);
        heard.push_back({ null_events_played[i].object, null_events_played[i].volume,
                          null_events_played[i].frequency });
    }
    return heard;
}

static void PrintTo(const event_heard &e, std::ostream *os)
{
    *os << "{" << e.event << ", " << e.volume << ", " << e.frequency << "}";
}

class EventSounds : public ::testing::Test {
protected:
    void TearDown() override
    {
        release_game_keys();
        key[KEY_ENTER] = 0;
        null_platform_reset();
    }
};

// One event a case: what the game does, and the event sounds it makes
// from then on, in order. The clicks, beeps and music keep their own list.
TEST_F(EventSounds, EachEventPlaysItsSound)
{
    struct event_case {
        const char *name;
        void (*act)(game_run &);
        std::vector<event_heard> heard;
    };
    const event_case cases[] = {
        { "thirty balls cleared raise the level once",
          [](game_run &run) { run.game.balls_cleared = 30; run_frames(run, 5); },
          { { EVENT_LEVEL_UP, 200, 1000 } } },
        { "F12 held for frames sets level 19 with one sound, and again nothing",
          [](game_run &run) {
              key[KEY_F12] = 1;
              run_frames(run, 4);
              key[KEY_F12] = 0;
              run_frames(run, 1);
              key[KEY_F12] = 1;
              run_frames(run, 2);
              key[KEY_F12] = 0;
          },
          { { EVENT_LEVEL_UP, 200, 1000 } } },
        { "Up held on an empty column is refused once a press",
          [](game_run &run) {
              clear_board();
              key[KEY_UP] = 1;
              run_frames(run, 6);
              key[KEY_UP] = 0;
              run_frames(run, 1);
              key[KEY_DOWN] = 1;
              run_frames(run, 3);
              key[KEY_DOWN] = 0;
          },
          { { EVENT_REFUSED, 170, 1000 }, { EVENT_REFUSED, 170, 1000 } } },
        { "Up on a column that rotates is no refusal, nor Up held while it moves",
          [](game_run &run) {
              clear_board();
              for (int r = 1; r < BOARD_ROWS; r++)
                  board_color[3][r] = r % 8;
              key[KEY_UP] = 1;
              run_frames(run, 10);
              key[KEY_UP] = 0;
          },
          {} },
        { "a run of 6 rings the chord once over its beeps",
          [](game_run &run) {
              clear_board();
              for (int c = 0; c < 6; c++)
                  board_color[c][MIDDLE_ROW] = 2;
              run_frames(run, 40);
          },
          { { EVENT_BIG_MATCH, 170, 1000 } } },
        { "a run of 7 rings it louder and again an octave up",
          [](game_run &run) {
              clear_board();
              for (int c = 0; c < 7; c++)
                  board_color[c][MIDDLE_ROW] = 5;
              run_frames(run, 40);
          },
          { { EVENT_BIG_MATCH, 230, 1000 }, { EVENT_BIG_MATCH, 170, 2000 } } },
        { "a run of 5 has only its beeps",
          [](game_run &run) {
              clear_board();
              for (int c = 0; c < 5; c++)
                  board_color[c][MIDDLE_ROW] = 1;
              run_frames(run, 40);
          },
          {} },
    };
    for (const event_case &tc : cases) {
        SCOPED_TRACE(tc.name);
        game_run run;
        start_game_run(run);
        ASSERT_EQ(events_heard(), (std::vector<event_heard>{ { EVENT_GAME_START, 190, 1000 } }));
        size_t after_start = null_events_played.size();
        tc.act(run);
        EXPECT_EQ(events_heard(after_start), tc.heard);
        release_game_keys();
    }
}

// The start sound comes with the first flash that shows "VAI", after one
// rest with the text hidden; the end sound comes when the loop ends,
// before the slide-out's frames, and the music is left playing.
TEST_F(EventSounds, StartWithTheFirstFlashAndEndBeforeTheSlideOut)
{
    start_test_program();
    key[KEY_ESC] = 1;
    play_game();
    key[KEY_ESC] = 0;
    ASSERT_EQ(null_events_played.size(), 2u);
    EXPECT_EQ(null_events_played[0].object, EVENT_GAME_START);
    EXPECT_EQ(null_events_played[0].frame, 0);
    EXPECT_EQ(null_events_played[1].object, EVENT_GAME_END);
    EXPECT_EQ(null_events_played[1].volume, 220);
    EXPECT_EQ(null_events_played[1].frame, 1) << "one frame of the game, then the end";
    for (const played_sound &s : null_played)
        EXPECT_NE(s.object, -1) << "the music was stopped";

    // The rest before the first flash comes before the start sound.
    start_test_program();
    game_state game;
    null_key_script.clear();
    int rests_before = 0;
    begin_game(game);
    for (const null_wait &w : null_waits)
        rests_before += w.kind == NULL_REST;
    EXPECT_EQ(rests_before, 12);
}

// The menu: a tick a tone lower going down, the higher one going up, none
// where the selection stops, and the choice with its own sound.
TEST_F(EventSounds, MenuMovesAndChoice)
{
    start_test_program();
    auto type = [](int frame, int scancode) { return null_key_event{ frame, NULL_KEY_TYPED, scancode << 8 }; };
    null_key_script = { type(0, KEY_DOWN), type(0, KEY_DOWN), type(0, KEY_UP), type(0, KEY_UP), type(0, KEY_UP),
                        { 8, NULL_KEY_DOWN, KEY_ENTER } };
    EXPECT_EQ(choose_menu_item(), 1);
    EXPECT_EQ(events_heard(), (std::vector<event_heard>{ { EVENT_MENU_MOVE, 140, 891 },
                                                         { EVENT_MENU_MOVE, 140, 891 },
                                                         { EVENT_MENU_MOVE, 140, 1000 },
                                                         { EVENT_MENU_MOVE, 140, 1000 },
                                                         { EVENT_MENU_CONFIRM, 170, 1000 } }));
    EXPECT_TRUE(null_played.empty()) << "the menu loop itself plays no click, beep or music";
}

// The built data file holds every event sound in its nested file; a file
// without that file, or with fewer sounds, gives none for the missing.
TEST(EventSoundData, BuiltFileHoldsEverySoundAndAShortFileIsSilent)
{
    setup_test_game();
    DATAFILE *saved = game_data;
    DATAFILE *built = load_datafile(ZENTOVA_BUILD_DIR "/data.dat");
    ASSERT_NE(built, nullptr);
    game_data = built;
    for (int e = 0; e < EVENT_SOUND_COUNT; e++) {
        SAMPLE *s = data_event_sample(e);
        ASSERT_NE(s, nullptr) << "event " << e;
        EXPECT_GT(s->len, 0u);
    }
    EXPECT_EQ(data_event_sample(EVENT_SOUND_COUNT), nullptr);
    EXPECT_EQ(data_event_sample(-1), nullptr);

    // The same file with its nested file cut to two sounds, then with a
    // plain marker in place of it, as the first data files had.
    DATAFILE *inner = (DATAFILE *)built[DAT_EVENT_SOUNDS].dat;
    DATAFILE kept = inner[2];
    inner[2].type = DAT_END;
    EXPECT_NE(data_event_sample(1), nullptr);
    EXPECT_EQ(data_event_sample(2), nullptr);
    EXPECT_EQ(data_event_sample(EVENT_BIG_MATCH), nullptr);
    inner[2] = kept;
    DATAFILE nested = built[DAT_EVENT_SOUNDS];
    built[DAT_EVENT_SOUNDS].type = OBJECT_DATA;
    for (int e = 0; e < EVENT_SOUND_COUNT; e++)
        EXPECT_EQ(data_event_sample(e), nullptr) << "event " << e;
    built[DAT_EVENT_SOUNDS] = nested;

    game_data = saved;
    unload_datafile(built);
}
