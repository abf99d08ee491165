// The real program under its own Xvfb server, driven by real key events:
// what a player sees on each screen, where each key leads, and how the
// process ends, including every way start-up can fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "common/colors.h"
#include "expected.h"
#include "harness.h"
#include "program_test.h"

static std::string shot_dir()
{
    std::string dir = build_dir() + "/program-shots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

static uint32_t get32(const std::vector<unsigned char> &b, size_t pos)
{
    return ((uint32_t)b[pos] << 24) | ((uint32_t)b[pos + 1] << 16) | ((uint32_t)b[pos + 2] << 8) | b[pos + 3];
}

static void set32(std::vector<unsigned char> &b, size_t pos, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[pos + i] = (v >> (24 - 8 * i)) & 0xff;
}

// Offsets of the kind field of each top-level object of a whole data file.
static std::vector<size_t> object_offsets(const std::vector<unsigned char> &b)
{
    std::vector<size_t> offsets;
    size_t pos = 12;
    uint32_t count = get32(b, 8);
    while (offsets.size() < count && pos + 12 <= b.size()) {
        if (get32(b, pos) == (uint32_t)DAT_PROPERTY) {
            pos += 12 + get32(b, pos + 8);
            continue;
        }
        offsets.push_back(pos);
        pos += 12 + get32(b, pos + 4);
    }
    return offsets;
}

// Runs with their own X server; the program is killed if a test fails
// while it still runs.
class Program : public program_test {
protected:
    void TearDown() override
    {
        if (HasFailure() && x.conn)
            save("failed_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        program_test::TearDown();
    }

    screenshot shot()
    {
        return take_screenshot(x);
    }

    void save(const std::string &name)
    {
        save_screenshot(shot(), shot_dir() + "/" + name + ".ppm");
    }

    // Starts the game and waits for its window.
    void start(const program_config &config = program_config())
    {
        start_program(run, &x, config);
        ASSERT_TRUE(wait_until([&] { return find_game_window(x) != 0; }, 15)) << program_stderr(run);
        xdotool(x, { "mousemove", "320", "240" });
    }

    bool wait_menu(int selection, double seconds)
    {
        return wait_until([&] { return menu_selection_shown(shot()) == selection; }, seconds);
    }

    bool wait_page(BITMAP *page, double seconds)
    {
        return wait_until([&] { return count_mismatches(shot(), page) == 0; }, seconds);
    }

    // From start-up to the menu with the first item selected.
    void reach_menu()
    {
        start();
        ASSERT_TRUE(wait_menu(1, 25)) << "no menu";
    }

    // Presses Down until the menu shows the item selected.
    void select_item(int item)
    {
        for (int s = 2; s <= item; s++) {
            press_key(x, "Down");
            ASSERT_TRUE(wait_menu(s, 3)) << "selection did not reach item " << s;
        }
    }

    // How much of ball colour c the shot shows on cell (col, row).
    static double ball_at(const screenshot &s, int col, int row, int c)
    {
        return sprite_match(s, art_bitmap(DAT_BALL_0 + c), 250 + 20 * col, 90 + 20 * row);
    }

    // Mean x of the cursor ring's outline pixels around the middle row,
    // moved down by dy pixels; -1 when too few are seen (column 3 is 319,
    // column 4 is 339).
    static double ring_centre(const screenshot &s, int dy)
    {
        long sum_x = 0, ring_pixels = 0;
        for (int y = 228 + dy; y <= 252 + dy && y < 480; y++)
            for (int px = 290; px < 370; px++)
                if (s.at(px, y) == screen_rgb(COLOR_OUTLINE)) {
                    sum_x += px;
                    ring_pixels++;
                }
        return ring_pixels > 20 ? (double)sum_x / ring_pixels : -1;
    }

    // Waits through the flashing start text until the frame loop runs (the
    // loop redraws the board area, where the text is, from the backdrop).
    void wait_for_frame_loop()
    {
        ASSERT_TRUE(::wait_for_frame_loop(x));
        save("game_loop");
    }

    void expect_farewell_exit()
    {
        ASSERT_TRUE(wait_program(run, 5)) << "the program did not end";
        EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
        EXPECT_EQ(program_stdout(run), farewell_bytes());
    }
};

TEST_F(Program, IntroThenMenuArrowsAndQuitItem)
{
    start();
    BITMAP *intro = intro_page();
    ASSERT_TRUE(wait_page(intro, 6)) << "no intro picture";
    double intro_seen = now_seconds();
    save("intro");
    // No key skips the intro: it still stays its four seconds. A key that
    // ended it would start the fade-out within a few frames.
    press_key(x, "space");
    double key_sent = now_seconds();
    ASSERT_TRUE(wait_for_screen(x, [&](const screenshot &s) { return count_mismatches(s, intro) != 0; }, 10))
        << "the intro did not end";
    double intro_ended = now_seconds();
    printf("intro seen for %.2f s, %.2f s of it after the key\n", intro_ended - intro_seen, intro_ended - key_sent);
    EXPECT_GT(intro_ended - intro_seen, 2.5) << "a key ended the intro";

    ASSERT_TRUE(wait_menu(1, 20)) << "no menu after the intro";
    save("menu");

    // The brackets breathe: their x changes from frame to frame.
    std::set<int> positions;
    EXPECT_TRUE(wait_for_screen(x, [&](const screenshot &s) {
        if (left_bracket_x(s, 1) >= 0)
            positions.insert(left_bracket_x(s, 1));
        return positions.size() >= 3;
    }, 5)) << "the brackets stand still";

    // Up on the first item does nothing: the Down after it reaches the
    // second item. Down walks to the last item, where Down does nothing:
    // the Enter after it quits (on a first item it would start a game).
    press_key(x, "Up");
    select_item(5);
    save("menu_quit_selected");
    press_key(x, "Down");
    press_key(x, "Return");
    expect_farewell_exit();
}

TEST_F(Program, CreditsFromMenuReturnToFirstItem)
{
    reach_menu();
    select_item(3);
    press_key(x, "Return");
    BITMAP *credits = credits_page();
    ASSERT_TRUE(wait_page(credits, 8)) << "no credits screen";
    save("credits");
    press_key(x, "space");
    ASSERT_TRUE(wait_menu(1, 10)) << "the menu did not come back on INICIAR";
    EXPECT_FALSE(run.finished);
}

TEST_F(Program, InstructionsIgnoreAKeyDuringTheirFadeIn)
{
    reach_menu();
    select_item(4);
    press_key(x, "Return");
    BITMAP *instructions = instructions_page();
    ASSERT_TRUE(wait_until([&] { return brightest_channel(shot()) < 12; }, 5)) << "the menu did not fade out";
    // A key during the fade-in (under half way up, so it surely arrives
    // before the end) is discarded.
    auto fading_in = [&](const screenshot &s) {
        int b = brightest_channel(s);
        return b >= 12 && b < 128 && count_mismatches(s, instructions) > 0;
    };
    ASSERT_TRUE(wait_for_screen(x, fading_in, 5)) << "the instructions did not fade in";
    key_down(x, "space");
    bool still_fading = count_mismatches(shot(), instructions) > 0;
    key_up(x, "space");
    ASSERT_TRUE(still_fading) << "the key was sent after the fade-in";
    ASSERT_TRUE(wait_page(instructions, 5)) << "no instructions screen";
    save("instructions");
    // The screen stays: the early key did not end it.
    double end = now_seconds() + 1.5;
    while (now_seconds() < end) {
        ASSERT_EQ(count_mismatches(shot(), instructions), 0) << "the instructions screen ended by itself";
        usleep(100000);
    }
    press_key(x, "space");
    ASSERT_TRUE(wait_menu(1, 10)) << "the menu did not come back";
}

TEST_F(Program, GameFromStartToCreditsAndExit)
{
    reach_menu();
    press_key(x, "Return");

    // The starting board fades in: rows 6, 7, 8 of the fixed first game.
    // One picture of the faded-in board, taken while the start text is
    // hidden (it covers row 7 when shown), checked cell by cell.
    const int start_rows[3][7] = { { 1, 3, 6, 4, 1, 4, 6 }, { 6, 2, 0, 1, 1, 1, 3 }, { 1, 3, 3, 6, 3, 4, 7 } };
    screenshot board;
    ASSERT_TRUE(wait_for_screen(x, [](const screenshot &s) {
        return ball_at(s, 0, 6, 1) > 0.9 && ball_at(s, 6, 8, 7) > 0.9 && go_text_match(s) < 0.5;
    }, 8, &board)) << "no starting board";
    save_screenshot(board, shot_dir() + "/game_start.ppm");
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 7; c++)
            if (c != 3 || r != 1) {   // the cursor ring covers part of the middle ball
                EXPECT_GT(ball_at(board, c, 6 + r, start_rows[r][c]), 0.9) << "column " << c << " row " << 6 + r;
            }
    wait_for_frame_loop();

    // A held Up rotates the cursor's column (3) once: its balls 4, 1, 6 move
    // from rows 6, 7, 8 to rows 5, 6, 7. The key is let go once the move has
    // started, well before its 20 frames end.
    key_down(x, "Up");
    bool moving = wait_for_screen(x, [](const screenshot &s) { return ball_at(s, 3, 6, 4) < 0.9; }, 3);
    key_up(x, "Up");
    ASSERT_TRUE(moving) << "the column did not start to move";
    screenshot rotated;
    ASSERT_TRUE(wait_for_screen(x, [](const screenshot &s) {
        return ball_at(s, 3, 5, 4) > 0.9 && ball_at(s, 3, 6, 1) > 0.9;
    }, 3, &rotated)) << "the column did not rotate";
    EXPECT_LT(ball_at(rotated, 3, 8, 6), 0.5);
    save_screenshot(rotated, shot_dir() + "/game_rotated.ppm");

    // Esc in the middle of a cursor move ends the game; its slide-out and
    // the credits follow, and a key ends the program with status 0. Esc goes
    // down as soon as the ring is seen moving, 20 frames before the move ends.
    key_down(x, "Right");
    bool ring_moving = wait_for_screen(x, [](const screenshot &s) { return ring_centre(s, 0) > 320.5; }, 3);
    // Both keys stay down until the slide-out shows: a game held back by a
    // loaded machine for longer than a short press would miss Esc. The game
    // ends on the first frame that sees Esc, so the move is caught where it
    // was then; keys that repeat meanwhile are dropped when the slide-out ends.
    key_down(x, "Escape");
    screenshot sliding;
    int slid = 0;
    bool slide_seen = ring_moving && wait_until([&] {
        sliding = shot();
        // Column 6 keeps its first balls 6, 3, 7 in rows 6 to 8; all three
        // moved down together (one ball alone can be matched by a ball of
        // its colour that came down the column).
        for (slid = 2; slid < 200; slid++)
            if (sprite_match(sliding, art_bitmap(DAT_BALL_0 + 6), 370, 210 + slid) > 0.9
                && sprite_match(sliding, art_bitmap(DAT_BALL_0 + 3), 370, 230 + slid) > 0.9
                && sprite_match(sliding, art_bitmap(DAT_BALL_0 + 7), 370, 250 + slid) > 0.9)
                return true;
        return false;
    }, 10, 20);   // a stalled machine holds frames back
    key_up(x, "Escape");
    key_up(x, "Right");
    ASSERT_TRUE(ring_moving) << "the cursor did not start to move";
    ASSERT_TRUE(slide_seen) << "the picture did not slide down";
    save_screenshot(sliding, shot_dir() + "/game_sliding.ppm");
    // The slide-out shows the cursor ring part-way from column 3 to 4.
    double ring_x = ring_centre(sliding, slid);
    ASSERT_GT(ring_x, 0) << "no cursor ring in the slide-out";
    printf("cursor ring centre at x %.1f in the slide-out (column 3 is 319, column 4 is 339)\n", ring_x);
    EXPECT_GT(ring_x, 320.0) << "the cursor move had not started";
    EXPECT_LT(ring_x, 338.0) << "the cursor move had finished";
    BITMAP *credits = credits_page();
    ASSERT_TRUE(wait_page(credits, 15)) << "no credits after the game";
    save("credits_after_game");
    press_key(x, "space");
    ASSERT_TRUE(wait_program(run, 6)) << "the program did not end after the credits";
    EXPECT_TRUE(exited_with(run, 0)) << describe_status(run);
    EXPECT_EQ(program_stdout(run), "");
}

// A close request ends the program from any wait within a frame or two;
// the bound leaves room for a busy machine and still fails a request left
// for the end of the intro's four-second hold.
static const double CLOSE_ANSWER_SECONDS = 2.5;

// Where a close request arrives: the intro's hold, the menu loop, a game's
// frame loop.
enum close_moment { CLOSE_IN_INTRO, CLOSE_IN_MENU, CLOSE_IN_GAME };

class CloseRequest : public Program, public ::testing::WithParamInterface<close_moment> {
protected:
    // Starts the game and waits until it shows the screen of the moment.
    void reach(close_moment moment)
    {
        if (moment == CLOSE_IN_INTRO) {
            start();
            ASSERT_TRUE(wait_page(intro_page(), 6)) << "no intro picture";
            return;
        }
        reach_menu();
        if (!HasFatalFailure() && moment == CLOSE_IN_GAME) {
            press_key(x, "Return");
            wait_for_frame_loop();
        }
    }
};

TEST_P(CloseRequest, EndsLikeTheQuitItem)
{
    reach(GetParam());
    if (HasFatalFailure())
        return;
    double sent = now_seconds();
    ASSERT_TRUE(send_close_request(x));
    expect_farewell_exit();
    EXPECT_LT(now_seconds() - sent, CLOSE_ANSWER_SECONDS);
}

static std::string close_moment_name(const ::testing::TestParamInfo<close_moment> &info)
{
    static const char *names[] = { "DuringTheIntro", "InTheMenu", "InAGame" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Program, CloseRequest,
                         ::testing::Values(CLOSE_IN_INTRO, CLOSE_IN_MENU, CLOSE_IN_GAME),
                         close_moment_name);

TEST_F(Program, GraphicsModeFailureIsReported)
{
    program_config config;
    config.gfx_card = "DGA2";
    start_program(run, &x, config);
    ASSERT_TRUE(wait_program(run, 10));
    EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    std::string err = program_stderr(run);
    EXPECT_NE(err.find("graphics mode"), std::string::npos) << err;
    EXPECT_NE(err.find("DGA"), std::string::npos) << "the library's reason is missing: " << err;
}

// A sound failure stops the program before it opens data.dat: run where
// there is no data.dat, and only the sound error appears.
TEST_F(Program, SoundFailurePrintsItsTextBeforeTheDataFileIsOpened)
{
    program_config config;
    config.sound_lines = "digi_card = ALSA\nalsa_device = no_such_pcm\nmidi_card = 0\n";
    config.work_dir = make_temp_dir("nodata");
    start_program(run, &x, config);
    ASSERT_TRUE(wait_program(run, 10));
    EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    std::string out = program_stdout(run);
    const std::string head = "\nErro ao inicializar placa de som. \n";
    ASSERT_GT(out.size(), head.size() + 2) << out;
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    std::string reason = out.substr(head.size(), out.size() - head.size() - 2);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_EQ(program_stderr(run).find("data.dat"), std::string::npos) << program_stderr(run);
}

struct damaged_file {
    std::string name;
    bool present;
    std::vector<unsigned char> bytes;
    bool directory = false;     // data.dat is a folder
};

// Missing, empty, random, truncated, packed and wrong-kind files: each run
// ends with status 1 and a message naming data.dat, never with a signal.
TEST_F(Program, DamagedDataFilesAreRefusedClearly)
{
    std::vector<unsigned char> good = read_bytes(build_dir() + "/data.dat");
    ASSERT_GT(good.size(), 1000u);
    std::vector<size_t> offsets = object_offsets(good);
    ASSERT_GE(offsets.size(), 20u);

    std::vector<damaged_file> files;
    files.push_back({ "missing", false, {} });
    files.push_back({ "empty", true, {} });
    files.push_back({ "a folder", false, {}, true });
    std::vector<unsigned char> noise(4096);
    srand(99);
    for (auto &c : noise)
        c = (unsigned char)rand();
    files.push_back({ "random bytes", true, noise });
    const size_t cuts[] = { 4, 8, 11, 12, 16, 40, 1000, good.size() / 4, good.size() / 2,
                            good.size() * 3 / 4, good.size() - 1 };
    for (size_t cut : cuts)
        files.push_back({ "cut at " + std::to_string(cut), true,
                          std::vector<unsigned char>(good.begin(), good.begin() + cut) });
    std::vector<unsigned char> packed = good;
    set32(packed, 0, 0x736C6821);
    files.push_back({ "packed magic", true, packed });
    std::vector<unsigned char> palette_as_data = good;
    set32(palette_as_data, offsets[DAT_PALETTE], DAT_ID('D', 'A', 'T', 'A'));
    files.push_back({ "palette stored as plain data", true, palette_as_data });
    std::vector<unsigned char> font_unknown = good;
    set32(font_unknown, offsets[DAT_FONT], DAT_ID('X', 'X', 'X', 'X'));
    files.push_back({ "font of an unknown kind", true, font_unknown });
    std::vector<unsigned char> wide_ball = good;
    wide_ball[offsets[DAT_BALL_0 + 2] + 12 + 3] += 1;
    files.push_back({ "ball wider than its pixels", true, wide_ball });

    // All runs at once, each in its own folder, on this test's X server.
    std::vector<program_run> runs(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        program_config config;
        config.work_dir = make_temp_dir("damaged");
        if (files[i].present)
            write_bytes(config.work_dir + "/data.dat", files[i].bytes);
        if (files[i].directory)
            mkdir((config.work_dir + "/data.dat").c_str(), 0755);
        start_program(runs[i], &x, config);
    }
    for (size_t i = 0; i < files.size(); i++) {
        bool ended = wait_program(runs[i], 20);
        kill_program(runs[i]);
        EXPECT_TRUE(ended) << files[i].name << ": still running";
        EXPECT_TRUE(exited_with(runs[i], 1)) << files[i].name << ": " << describe_status(runs[i]);
        std::string err = program_stderr(runs[i]);
        EXPECT_NE(err.find("data.dat"), std::string::npos) << files[i].name << ": " << err;
        EXPECT_EQ(program_stdout(runs[i]), "") << files[i].name;
        if (!HasFailure())
            remove_run_files(runs[i]);
    }
}

// Without a display the program says so and ends with status 1.
TEST(ProgramWithoutDisplay, NoDisplayIsReported)
{
    program_run run;
    program_config config;
    config.with_display = false;
    start_program(run, nullptr, config);
    ASSERT_TRUE(wait_program(run, 10));
    EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    std::string err = program_stderr(run);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    remove_run_files(run);
}
