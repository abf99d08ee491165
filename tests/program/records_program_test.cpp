// The records table in the real program, under its own Xvfb with real
// keys and a private XDG_DATA_HOME: a game that scores asks for a name and
// shows the table, VER RECORDES shows it from the menu, and the file
// survives damage, a read-only folder, two games ending together and a
// kill in the middle of its write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/colors.h"
#include "expected.h"
#include "harness.h"
#include "program_test.h"

namespace fs = std::filesystem;

namespace {

const std::string OLD_TABLE = "120\t12\t2\t2026-01-05\tAna\n5\t4\t1\t2026-02-01\tZeca\n";
const std::vector<shown_record> OLD_ROWS = { { 120, 12, 2, "2026-01-05", "Ana" }, { 5, 4, 1, "2026-02-01", "Zeca" } };

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What one game of the tests does: it plays the moves that make a run of
// four from the first board (10 points, 4 balls, level 1).
const shown_record SCORED = { 10, 4, 1, "", "" };

std::vector<shown_record> with(std::vector<shown_record> rows, int at, const std::string &name)
{
    shown_record r = SCORED;
    r.date = today_date();
    r.name = name;
    rows.insert(rows.begin() + at, r);
    return rows;
}

// One player: an X server, a run of the game on it, and the way there.
struct player {
    x_server *x;
    program_run *run;
    double patience = 20;

    bool page_shown(BITMAP *page, double seconds)
    {
        return wait_for_screen(*x, [&](const screenshot &s) { return count_mismatches(s, page) == 0; }, seconds);
    }

    bool menu_shown(int selection, double seconds)
    {
        return wait_for_screen(*x, [&](const screenshot &s) { return menu_selection_shown(s) == selection; },
                               seconds);
    }

    // Holds key until the screen satisfies done.
    bool hold_until(const std::string &key, const std::function<bool(const screenshot &)> &done)
    {
        key_down(*x, key);
        bool ok = wait_for_screen(*x, done, patience, nullptr, 30);
        key_up(*x, key);
        return ok;
    }

    // A page that waits for a key: pressed until it goes (a press in its
    // fade-in is dropped, by design).
    ::testing::AssertionResult leave(BITMAP *page)
    {
        for (int tries = 0; tries < 6; tries++) {
            press_key(*x, "space");
            if (wait_for_screen(*x, [&](const screenshot &s) { return count_mismatches(s, page) != 0; }, 3))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the page did not end on a key";
    }

    ::testing::AssertionResult reach_menu(const program_config &config)
    {
        start_program(*run, x, config);
        if (!wait_until([&] { return find_game_window(*x) != 0; }, 15))
            return ::testing::AssertionFailure() << "no window: " << program_stderr(*run);
        xdotool(*x, { "mousemove", "320", "240" });
        if (!menu_shown(1, 25))
            return ::testing::AssertionFailure() << "no menu";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult choose(int item)
    {
        for (int s = 2; s <= item; s++) {
            press_key(*x, "Down");
            if (!menu_shown(s, 3))
                return ::testing::AssertionFailure() << "the selection did not reach item " << s;
        }
        if (!hold_until("Return", [](const screenshot &s) { return menu_selection_shown(s) == 0; }))
            return ::testing::AssertionFailure() << "Enter did not leave the menu";
        return ::testing::AssertionSuccess();
    }

    // From the menu: a game that scores 10 points, ended by Esc.
    ::testing::AssertionResult play_scoring_game()
    {
        if (auto r = choose(1); !r)
            return r;
        if (auto r = wait_for_frame_loop(*x); !r)
            return r;
        if (auto r = make_first_match(*x, patience); !r)
            return r;
        // Esc, held until the slide-out has cleared the top line.
        if (!hold_until("Escape", [](const screenshot &s) {
                for (int px = 0; px < 640; px += 7)
                    if (s.at(px, 0) != 0)
                        return false;
                return true;
            }))
            return ::testing::AssertionFailure() << "Esc did not end the game";
        return ::testing::AssertionSuccess();
    }

    // The name entry showing name, with its cursor in either phase.
    bool name_entry_shown(const std::string &name, double seconds, screenshot *seen = nullptr)
    {
        BITMAP *on = name_entry_page(SCORED.points, name, true);
        BITMAP *off = name_entry_page(SCORED.points, name, false);
        bool ok = wait_for_screen(*x, [&](const screenshot &s) {
            return count_mismatches(s, on) == 0 || count_mismatches(s, off) == 0;
        }, seconds, seen);
        destroy_bitmap(on);
        destroy_bitmap(off);
        return ok;
    }

    // The table page after the game, then the credits and the end with
    // status 0.
    ::testing::AssertionResult table_then_credits(BITMAP *table)
    {
        if (!page_shown(table, 10))
            return ::testing::AssertionFailure() << "not the table expected";
        if (auto r = leave(table); !r)
            return r;
        if (!page_shown(credits_page(), 10))
            return ::testing::AssertionFailure() << "no credits after the table";
        if (auto r = leave(credits_page()); !r)
            return r;
        if (!wait_program(*run, 6))
            return ::testing::AssertionFailure() << "the program did not end after the credits";
        if (!exited_with(*run, 0))
            return ::testing::AssertionFailure() << describe_status(*run);
        return ::testing::AssertionSuccess();
    }
};

std::string shot_path(const std::string &name)
{
    std::string dir = build_dir() + "/program-shots";
    mkdir(dir.c_str(), 0755);
    return dir + "/" + name + ".ppm";
}

class RecordsProgram : public program_test {
protected:
    std::string data_home, folder, path;
    player me { &x, &run };

    void SetUp() override
    {
        program_test::SetUp();
        data_home = make_temp_dir("xdg");
        folder = data_home + "/zentova";
        path = folder + "/records";
    }

    void TearDown() override
    {
        if (HasFailure() && x.conn) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '_');
            save_screenshot(take_screenshot(x), shot_path("failed_records_" + name));
        }
        program_test::TearDown();
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        if (!HasFailure())
            fs::remove_all(data_home, ignored);
    }

    program_config config() const
    {
        program_config c;
        c.environment = { "XDG_DATA_HOME=" + data_home };
        return c;
    }

    void seed(const std::string &text)
    {
        fs::create_directories(folder);
        std::ofstream(path, std::ios::binary) << text;
    }
};

// The first records of a player: VER RECORDES says there are none; a game
// of 10 points asks for the name, which is typed with a Backspace and
// keys that are no part of a name; the line is in the file and the table
// shows it marked; then the credits and status 0. A second run shows the
// table from the menu.
TEST_F(RecordsProgram, ScoringGameStoresTheTypedNameAndShowsIt)
{
    ASSERT_TRUE(me.reach_menu(config()));
    ASSERT_TRUE(me.choose(2));
    BITMAP *empty = records_page({});
    ASSERT_TRUE(me.page_shown(empty, 10)) << "no empty records table";
    save_screenshot(take_screenshot(x), shot_path("records_empty"));
    ASSERT_TRUE(me.leave(empty));
    ASSERT_TRUE(me.menu_shown(1, 10)) << "the menu did not come back";
    EXPECT_FALSE(fs::exists(path)) << "looking at the table wrote it";

    ASSERT_TRUE(me.play_scoring_game());
    ASSERT_TRUE(me.name_entry_shown("", 15)) << "no name entry";
    // The cursor blinks: both phases are seen.
    bool seen_on = false, seen_off = false;
    BITMAP *on = name_entry_page(10, "", true), *off = name_entry_page(10, "", false);
    EXPECT_TRUE(wait_for_screen(x, [&](const screenshot &s) {
        seen_on = seen_on || count_mismatches(s, on) == 0;
        seen_off = seen_off || count_mismatches(s, off) == 0;
        return seen_on && seen_off;
    }, 5)) << "the cursor does not blink";

    for (const char *key : { "shift+a", "n", "a", "space", "x", "BackSpace", "2", "minus", "Tab", "Escape", "Up" })
        press_key(x, key);
    screenshot typed;
    ASSERT_TRUE(me.name_entry_shown("Ana 2", 5, &typed)) << "the name typed is not shown";
    save_screenshot(typed, shot_path("records_name_entry"));
    press_key(x, "Return");

    std::vector<shown_record> rows = with({}, 0, "Ana 2");
    BITMAP *table = records_page(rows, 0);
    ASSERT_TRUE(me.page_shown(table, 10)) << "not the table with the new line marked";
    save_screenshot(take_screenshot(x), shot_path("records_after_game"));
    EXPECT_EQ(read_text(path), "10\t4\t1\t" + today_date() + "\tAna 2\n");
    ASSERT_TRUE(me.table_then_credits(table));
    EXPECT_EQ(program_stderr(run).find("record"), std::string::npos) << program_stderr(run);

    // Another run: VER RECORDES shows the table, nothing marked.
    remove_run_files(run);
    run = program_run();
    ASSERT_TRUE(me.reach_menu(config()));
    ASSERT_TRUE(me.choose(2));
    BITMAP *again = records_page(rows);
    ASSERT_TRUE(me.page_shown(again, 10)) << "VER RECORDES does not show the stored line";
    ASSERT_TRUE(me.leave(again));
    ASSERT_TRUE(me.menu_shown(1, 10));
    destroy_bitmap(on);
    destroy_bitmap(off);
}

// A close request during the name entry ends the program there, as the
// quit item does; the record is not stored.
TEST_F(RecordsProgram, CloseRequestDuringTheNameEntryEndsLikeTheQuitItem)
{
    seed(OLD_TABLE);
    ASSERT_TRUE(me.reach_menu(config()));
    ASSERT_TRUE(me.play_scoring_game());
    ASSERT_TRUE(me.name_entry_shown("", 15)) << "no name entry";
    press_key(x, "z");
    ASSERT_TRUE(me.name_entry_shown("z", 5));
    ASSERT_TRUE(send_close_request(x));
    ASSERT_TRUE(wait_program(run, 5)) << "the program did not end";
    EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    EXPECT_EQ(program_stdout(run), farewell_bytes());
    EXPECT_EQ(read_text(path), OLD_TABLE);
}

// After a game, what the records' place holds, one case a run.
enum records_place {
    DAMAGED_FILE,       // junk around two good lines
    READ_ONLY_FOLDER,   // the folder that holds the table
    NO_HOME,            // neither HOME nor XDG_DATA_HOME usable
    FULL_TABLE          // ten better games: the game makes no row
};

class RecordsAfterAGame : public RecordsProgram, public ::testing::WithParamInterface<records_place> {};

TEST_P(RecordsAfterAGame, PlaysOnAndKeepsEveryByte)
{
    records_place place = GetParam();
    program_config c = config();
    std::string junk = std::string("\x7f" "ELF\x02\x01\x01\n", 8) + OLD_TABLE + std::string(3000, 'x') + "\n\xff\xfe";
    std::string ten;
    for (int i = 0; i < 10; i++)
        ten += std::to_string(1000 - 10 * i) + "\t50\t3\t2026-01-01\tP" + std::to_string(i) + "\n";
    if (place == DAMAGED_FILE)
        seed(junk);
    if (place == READ_ONLY_FOLDER || place == NO_HOME)
        seed(OLD_TABLE);
    if (place == FULL_TABLE)
        seed(ten);
    std::string before = read_text(path);
    if (place == READ_ONLY_FOLDER) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        // Root writes anywhere: the game runs without that capability.
        if (geteuid() == 0)
            c.wrapper = { "setpriv", "--bounding-set=-dac_override,-dac_read_search", "--" };
    }
    if (place == NO_HOME)
        c.environment = { "XDG_DATA_HOME=relative/place", "HOME=" };

    ASSERT_TRUE(me.reach_menu(c));
    ASSERT_TRUE(me.play_scoring_game());
    if (place == FULL_TABLE) {
        ASSERT_TRUE(me.page_shown(credits_page(), 15)) << "a game that makes no row goes straight to the credits";
        ASSERT_TRUE(me.leave(credits_page()));
        ASSERT_TRUE(wait_program(run, 6));
        EXPECT_TRUE(exited_with(run, 0)) << describe_status(run);
        EXPECT_EQ(read_text(path), before);
        EXPECT_EQ(program_stderr(run).find("record"), std::string::npos) << program_stderr(run);
        return;
    }
    ASSERT_TRUE(me.name_entry_shown("", 15)) << "no name entry";
    press_key(x, "Return");     // an empty name: JOGADOR

    std::vector<shown_record> rows = place == NO_HOME ? with({}, 0, "JOGADOR") : with(OLD_ROWS, 1, "JOGADOR");
    BITMAP *table = records_page(rows, place == NO_HOME ? 0 : 1, place != DAMAGED_FILE);
    EXPECT_TRUE(me.page_shown(table, 10)) << "not the table expected";
    save_screenshot(take_screenshot(x), shot_path(std::string("records_case_") + std::to_string(place)));
    ASSERT_TRUE(me.table_then_credits(table));

    std::string err = program_stderr(run);
    std::vector<std::string> others;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.path().filename() != "records" && e.path().filename() != "records.lock")
            others.push_back(e.path().filename().string());
    if (place == DAMAGED_FILE) {
        ASSERT_EQ(others.size(), 1u);
        EXPECT_EQ(others[0].rfind("records.damaged-", 0), 0u) << others[0];
        EXPECT_EQ(read_text(folder + "/" + others[0]), junk) << "the damaged file is not kept byte for byte";
        EXPECT_EQ(read_text(path), "120\t12\t2\t2026-01-05\tAna\n10\t4\t1\t" + today_date() +
                                       "\tJOGADOR\n5\t4\t1\t2026-02-01\tZeca\n");
        EXPECT_NE(err.find(others[0]), std::string::npos) << err;
    } else {
        EXPECT_TRUE(others.empty()) << others[0];
        EXPECT_EQ(read_text(path), before);
        EXPECT_NE(err.find("record not stored"), std::string::npos) << err;
        EXPECT_NE(err.find(place == NO_HOME ? "HOME" : "Permission denied"), std::string::npos) << err;
    }
    // One line says it, whatever else the library prints.
    int mentions = 0;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        mentions += line.find("zentova: ") == 0;
    EXPECT_EQ(mentions, 1) << err;
}

std::string place_name(const ::testing::TestParamInfo<records_place> &info)
{
    static const char *names[] = { "DamagedFile", "ReadOnlyFolder", "NoHome", "FullTable" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(RecordsProgram, RecordsAfterAGame,
                         ::testing::Values(DAMAGED_FILE, READ_ONLY_FOLDER, NO_HOME, FULL_TABLE), place_name);

// Two games on two displays reach their name entries; Enter goes down in
// both at once, so both store in the same moment: the table keeps both.
TEST_F(RecordsProgram, TwoGamesEndingTogetherAreBothStored)
{
    x_server x2;
    program_run run2;
    ASSERT_TRUE(start_x_server(x2));
    player other { &x2, &run2 };
    struct stop_second {
        x_server &x;
        program_run &run;
        ~stop_second()
        {
            kill_program(run);
            stop_x_server(x);
            remove_run_files(run);
        }
    } stop { x2, run2 };

    ASSERT_TRUE(me.reach_menu(config()));
    ASSERT_TRUE(other.reach_menu(config()));
    ASSERT_TRUE(me.play_scoring_game());
    ASSERT_TRUE(other.play_scoring_game());
    ASSERT_TRUE(me.name_entry_shown("", 15));
    ASSERT_TRUE(other.name_entry_shown("", 15));
    press_key(x, "u");
    press_key(x2, "d");
    ASSERT_TRUE(me.name_entry_shown("u", 5));
    ASSERT_TRUE(other.name_entry_shown("d", 5));
    key_down(x, "Return");
    key_down(x2, "Return");
    key_up(x, "Return");
    key_up(x2, "Return");

    // Each shows the table as it stored it: one line, or both.
    auto shown_table = [&](player &p, const std::string &name, const std::string &other_name) {
        BITMAP *alone = records_page(with({}, 0, name), 0);
        BITMAP *second = records_page(with(with({}, 0, other_name), 1, name), 1);
        bool ok = wait_for_screen(*p.x, [&](const screenshot &s) {
            return count_mismatches(s, alone) == 0 || count_mismatches(s, second) == 0;
        }, 10);
        return ok;
    };
    EXPECT_TRUE(shown_table(me, "u", "d"));
    EXPECT_TRUE(shown_table(other, "d", "u"));
    std::string text = read_text(path);
    std::string u = "10\t4\t1\t" + today_date() + "\tu\n", d = "10\t4\t1\t" + today_date() + "\td\n";
    EXPECT_TRUE(text == u + d || text == d + u) << text;
}

// Where a kill comes while the game replaces its table: with the new table
// written and synced but not yet renamed into place, at the rename, and
// just after it. The file is the old table or the new one, whole.
enum kill_moment { AT_FSYNC, AT_RENAME, AFTER_RENAME };

class RecordsKilled : public RecordsProgram, public ::testing::WithParamInterface<kill_moment> {};

TEST_P(RecordsKilled, WhileWritingLeavesAWholeTable)
{
    kill_moment moment = GetParam();
    seed(OLD_TABLE);
    program_config c = config();
    // gdb stops the game at the system call and kills it there (SIGKILL);
    // the library's own signals pass through unseen.
    const char *catch_what = moment == AT_FSYNC ? "catch syscall fsync" : "catch syscall rename renameat renameat2";
    c.wrapper = { "gdb", "-q", "-nx", "-batch", "-ex", "set confirm off", "-ex", "handle all nostop noprint pass",
                  "-ex", catch_what, "-ex", moment == AFTER_RENAME ? "ignore 1 1" : "ignore 1 0",
                  "-ex", "run", "-ex", "info registers rip", "-ex", "kill", "--args" };
    me.patience = 40;
    ASSERT_TRUE(me.reach_menu(c));
    ASSERT_TRUE(me.play_scoring_game());
    ASSERT_TRUE(me.name_entry_shown("", 20)) << "no name entry";
    press_key(x, "k");
    ASSERT_TRUE(me.name_entry_shown("k", 5));
    press_key(x, "Return");
    ASSERT_TRUE(wait_program(run, 30)) << "gdb did not end";
    std::string out = program_stdout(run);
    ASSERT_NE(out.find("Catchpoint 1"), std::string::npos) << out;
    EXPECT_NE(out.find("[Inferior 1 (process"), std::string::npos) << out;

    std::string now = read_text(path);
    std::string new_table = "120\t12\t2\t2026-01-05\tAna\n10\t4\t1\t" + today_date() + "\tk\n5\t4\t1\t2026-02-01\tZeca\n";
    // Stopped where it should be: before the rename the new table is
    // written whole in its temporary file; after it, that file is the table.
    std::vector<std::string> temps;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".records.tmp-", 0) == 0)
            temps.push_back(e.path().string());
    if (moment == AFTER_RENAME) {
        EXPECT_EQ(now, new_table);
        EXPECT_TRUE(temps.empty());
    } else {
        EXPECT_EQ(now, OLD_TABLE);
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_EQ(read_text(temps[0]), new_table);
    }
}

std::string moment_name(const ::testing::TestParamInfo<kill_moment> &info)
{
    static const char *names[] = { "AtTheFsync", "AtTheRename", "AfterTheRename" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(RecordsProgram, RecordsKilled, ::testing::Values(AT_FSYNC, AT_RENAME, AFTER_RENAME),
                         moment_name);

} // namespace
