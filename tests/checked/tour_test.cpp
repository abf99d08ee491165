// One tour of every screen of the real game, driven by real keys under its
// own Xvfb server, run by the sanitizer build and by valgrind: no error in
// the game's own code, and no memory lost that the game's code allocated.
// Both run many times slower than the plain game, so every step waits for
// what the screen shows, with generous time-outs, and every key is held
// until its effect is seen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/colors.h"
#include "expected.h"
#include "harness.h"
#include "program_test.h"

static std::string read_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file in dir whose name starts with prefix, read and joined.
static std::string read_logs(const std::string &dir, const std::string &prefix)
{
    std::string all;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            all += read_text(entry.path().string());
    return all;
}

// The leak reports in a log (blocks of lines from the header on to an empty
// line) whose header matches header and that have a frame in the game's
// code: a function in one of its .cpp files, or the game's executable.
static std::vector<std::string> game_leaks(const std::string &log, const std::regex &header,
                                           const std::string &executable)
{
    std::vector<std::string> leaks;
    std::istringstream in(log);
    std::string line, block;
    bool in_leak = false, ours = false;
    static const std::regex game_frame("\\.cpp:[0-9]+");
    auto finish = [&] {
        if (in_leak && ours)
            leaks.push_back(block);
        in_leak = ours = false;
        block.clear();
    };
    while (std::getline(in, line)) {
        if (std::regex_search(line, header)) {
            finish();
            in_leak = true;
        } else if (in_leak && (line.find_first_not_of("= 0123456789") == std::string::npos)) {
            finish();
            continue;
        }
        if (in_leak) {
            block += line + "\n";
            ours = ours || std::regex_search(line, game_frame) || line.find(executable) != std::string::npos;
        }
    }
    finish();
    return leaks;
}

class Tour : public program_test {
protected:
    double patience = 60;   // seconds for any one step

    void TearDown() override
    {
        if (HasFailure() && x.conn) {
            save_screenshot(take_screenshot(x), build_dir() + "/tour_failed_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm");
            printf("run files kept in %s\n", run.dir.c_str());
        }
        program_test::TearDown();
    }

    bool wait_menu(int selection)
    {
        return wait_for_screen(x, [&](const screenshot &s) { return menu_selection_shown(s) == selection; },
                               patience, nullptr, 50);
    }

    bool wait_page(BITMAP *page)
    {
        return wait_for_screen(x, [&](const screenshot &s) { return count_mismatches(s, page) == 0; }, patience,
                               nullptr, 50);
    }

    // Holds key until the screen satisfies done, then lets it go.
    bool hold_until(const std::string &key, const std::function<bool(const screenshot &)> &done)
    {
        key_down(x, key);
        bool ok = wait_for_screen(x, done, patience, nullptr, 30);
        key_up(x, key);
        return ok;
    }

    // Down until the menu shows item selected (arrows are buffered: a press
    // is never lost, however slow the frame).
    void select_item(int from, int item)
    {
        for (int s = from + 1; s <= item; s++) {
            press_key(x, "Down");
            ASSERT_TRUE(wait_menu(s)) << "selection did not reach item " << s;
        }
    }

    // Enter on the shown selection, held until the menu has gone.
    void choose()
    {
        ASSERT_TRUE(hold_until("Return", [](const screenshot &s) { return menu_selection_shown(s) == 0; }))
            << "Enter did not leave the menu";
    }

    // A page that waits for a key: pressed again while it stays (a press
    // that lands in its fade-in is discarded, by design).
    void leave_page(BITMAP *page)
    {
        for (int tries = 0; tries < 5; tries++) {
            press_key(x, "space");
            if (wait_for_screen(x, [&](const screenshot &s) { return count_mismatches(s, page) != 0; },
                                patience / 5, nullptr, 50))
                return;
        }
        FAIL() << "the page did not end on a key";
    }

    // The whole tour, from start-up to the end after the game's credits.
    void tour(const program_config &config)
    {
        start_program(run, &x, config);
        ASSERT_TRUE(wait_until([&] { return find_game_window(x) != 0; }, patience)) << program_stderr(run);
        xdotool(x, { "mousemove", "320", "240" });
        ASSERT_TRUE(wait_page(intro_page())) << "no intro";
        ASSERT_TRUE(wait_menu(1)) << "no menu";

        select_item(1, 3);
        choose();
        ASSERT_TRUE(wait_page(credits_page())) << "no credits";
        leave_page(credits_page());
        ASSERT_TRUE(wait_menu(1)) << "no menu after the credits";

        select_item(1, 4);
        choose();
        ASSERT_TRUE(wait_page(instructions_page())) << "no instructions";
        leave_page(instructions_page());
        ASSERT_TRUE(wait_menu(1)) << "no menu after the instructions";

        select_item(1, 2);
        choose();
        ASSERT_TRUE(wait_page(records_page({}))) << "no records table";
        leave_page(records_page({}));
        ASSERT_TRUE(wait_menu(1)) << "no menu after the records table";

        choose();
        ASSERT_TRUE(wait_for_frame_loop(x, patience)) << "the game did not start";
        // The moves that make a 4-run from the first board, so the match,
        // its fanfare and then a record run too.
        ASSERT_TRUE(make_first_match(x, patience));

        // Esc, held until the slide-out has cleared the top line.
        ASSERT_TRUE(hold_until("Escape", [](const screenshot &s) {
            for (int px = 0; px < 640; px += 7)
                if (s.at(px, 0) != 0)
                    return false;
            return true;
        })) << "Esc did not end the game";
        // The 10 points make the table: an empty name, then the table.
        BITMAP *entry = name_entry_page(10, "", true), *entry_off = name_entry_page(10, "", false);
        ASSERT_TRUE(wait_for_screen(x, [&](const screenshot &s) {
            return count_mismatches(s, entry) == 0 || count_mismatches(s, entry_off) == 0;
        }, patience, nullptr, 50)) << "no name entry";
        ASSERT_TRUE(hold_until("Return", [&](const screenshot &s) {
            return count_mismatches(s, entry) != 0 && count_mismatches(s, entry_off) != 0;
        })) << "Enter did not end the name entry";
        BITMAP *table = records_page({ { 10, 4, 1, today_date(), "JOGADOR" } }, 0);
        ASSERT_TRUE(wait_page(table)) << "no records table after the game";
        leave_page(table);
        ASSERT_TRUE(wait_page(credits_page())) << "no credits after the game";
        leave_page(credits_page());
        ASSERT_TRUE(wait_program(run, patience)) << "the program did not end";
        EXPECT_TRUE(exited_with(run, 0) || exited_with(run, 23)) << describe_status(run) << "\n"
                                                                 << program_stderr(run);
    }
};

// The sanitizer build: any report from ASan or UBSan ends the program at
// once (so it never reaches status 0); at the end LeakSanitizer lists what
// was never freed, and a leak is the game's when its allocation went
// through the game's code. The library's own leaks are only counted.
TEST_F(Tour, UnderSanitizers)
{
    patience = 90;
    program_config config;
    config.executable = build_dir() + "/zentova_asan";
    std::string logs = make_temp_dir("asan");
    // With sound: samples and the music synthesised into a file that ALSA
    // throws away.
    std::ofstream(logs + "/asound.conf") << "pcm.!default { type file; slave.pcm { type null }; file \"" << logs
                                         << "/out.raw\"; format \"raw\" }\n";
    config.sound_lines = "alsa_fragsize = 441\n";
    config.environment = {
        "ALSA_CONFIG_PATH=" + logs + "/asound.conf",
        "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0:exitcode=23:log_path=" + logs + "/asan",
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=" + logs + "/ubsan",
        "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS,
    };
    tour(config);
    std::string log = read_logs(logs, "asan") + read_logs(logs, "ubsan");
    EXPECT_EQ(log.find("ERROR: AddressSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    std::vector<std::string> leaks =
        game_leaks(log, std::regex("^(Direct|Indirect) leak of"), "zentova_asan+");
    for (const std::string &leak : leaks)
        ADD_FAILURE() << "memory lost by the game's code:\n" << leak;
    printf("%zu leak reports in all, %zu of them through the game's code\n",
           game_leaks(log, std::regex("^(Direct|Indirect) leak of"), "").size(), leaks.size());
    if (!HasFailure())
        std::filesystem::remove_all(logs);
}

// The normal build under memcheck: errors (outside the library's, X's and
// ALSA's known reports) give the status 99; definitely and indirectly lost
// blocks allocated through the game's code are failures.
TEST_F(Tour, UnderValgrind)
{
    patience = 240;
    program_config config;
    std::string logs = make_temp_dir("valgrind");
    config.wrapper = { "valgrind", "--error-exitcode=99", "--leak-check=full",
                       "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=none",
                       "--suppressions=" VALGRIND_SUPPRESSIONS, "--gen-suppressions=all", "--num-callers=30",
                       "--log-file=" + logs + "/memcheck.%p" };
    tour(config);
    std::string log = read_logs(logs, "memcheck");
    EXPECT_TRUE(exited_with(run, 0)) << describe_status(run) << "\n" << log;
    std::vector<std::string> leaks =
        game_leaks(log, std::regex("are (definitely|indirectly) lost in loss record"), build_dir() + "/zentova)");
    for (const std::string &leak : leaks)
        ADD_FAILURE() << "memory lost by the game's code:\n" << leak;
    printf("%zu leak reports in all, %zu of them through the game's code\n",
           game_leaks(log, std::regex("are (definitely|indirectly) lost in loss record"), "").size(), leaks.size());
    if (!HasFailure())
        std::filesystem::remove_all(logs);
}
