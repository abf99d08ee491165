// The records table: its text, its ranking, and the file on a real file
// system in a private folder, through every kind of damage and every
// folder that cannot be written; and the name entry on the test platform.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/records.h"
#include "game_fixture.h"
#include "platform/records_file.h"
#include "screens/screens.h"

namespace fs = std::filesystem;

namespace {

std::string text_of(const records_table &t)
{
    char buf[2048];
    size_t len = format_records(t, buf, sizeof buf);
    return std::string(buf, len);
}

records_table parsed(const std::string &text, int *bad = nullptr)
{
    records_table t;
    int b = parse_records(text.data(), text.size(), t);
    if (bad)
        *bad = b;
    return t;
}

const std::string LINE_A = "120\t12\t2\t2026-01-05\tAna\n";
const std::string LINE_B = "50\t4\t1\t2026-02-01\tBeto 2\n";
const std::string LINE_C = "50\t5\t1\t2026-03-01\tCaio\n";

// Lines that are records, and lines that are not, one case a row: the
// records kept in their order, and how many lines were refused.
TEST(Records, ParseKeepsTheLinesThatAreRecords)
{
    struct { const char *name; std::string text; std::string kept; int bad; } cases[] = {
        { "empty file", "", "", 0 },
        { "best first", LINE_A + LINE_B, LINE_A + LINE_B, 0 },
        { "out of order, ties in file order", LINE_B + LINE_C + LINE_A, LINE_A + LINE_B + LINE_C, 0 },
        { "binary junk", std::string("\x00\xff\x13\x7f\n\x01", 6), "", 2 },
        { "junk between records", LINE_A + std::string("\x89PNG\r\n\x1a\n", 8) + LINE_B, LINE_A + LINE_B, 2 },
        { "four fields", "10\t1\t1\t2026-01-01\n", "", 1 },
        { "six fields", "10\t1\t1\t2026-01-01\tAna\tx\n", "", 1 },
        { "an empty field", "10\t\t1\t2026-01-01\tAna\n", "", 1 },
        { "no points", "0\t1\t1\t2026-01-01\tAna\n", "", 1 },
        { "negative points", "-10\t1\t1\t2026-01-01\tAna\n", "", 1 },
        { "ten-digit points", "1000000000\t1\t1\t2026-01-01\tAna\n", "", 1 },
        { "points past int", "99999999999999999999\t1\t1\t2026-01-01\tAna\n", "", 1 },
        { "level 0", "10\t1\t0\t2026-01-01\tAna\n", "", 1 },
        { "level too high", "10\t1\t100000\t2026-01-01\tAna\n", "", 1 },
        { "month 13", "10\t1\t1\t2026-13-01\tAna\n", "", 1 },
        { "short date", "10\t1\t1\t2026-1-01\tAna\n", "", 1 },
        { "a sign in a number", "+10\t1\t1\t2026-01-01\tAna\n", "", 1 },
        { "a space in a number", "10 \t1\t1\t2026-01-01\tAna\n", "", 1 },
        { "name of twelve", "10\t1\t1\t2026-01-01\tAbcdefghij12\n", "10\t1\t1\t2026-01-01\tAbcdefghij12\n", 0 },
        { "name of thirteen", "10\t1\t1\t2026-01-01\tAbcdefghij123\n", "", 1 },
        { "name of spaces", "10\t1\t1\t2026-01-01\t   \n", "", 1 },
        { "empty name", "10\t1\t1\t2026-01-01\t\n", "", 1 },
        { "accented name", "10\t1\t1\t2026-01-01\tJo\xc3\xa3o\n", "", 1 },
        { "line ends in CR LF", "10\t1\t1\t2026-01-01\tAna\r\n", "", 1 },
        { "overlong line", "10\t1\t1\t2026-01-01\t" + std::string(5000, 'A') + "\n", "", 1 },
        { "last line cut", LINE_A + "50\t4\t1\t2026-02", LINE_A, 1 },
        { "empty lines", "\n\n" + LINE_A, LINE_A, 2 },
    };
    for (const auto &c : cases) {
        int bad = -1;
        records_table t = parsed(c.text, &bad);
        EXPECT_EQ(text_of(t), c.kept) << c.name;
        EXPECT_EQ(bad, c.bad) << c.name;
    }
}

// Ten lines made of the points given, 1 to 10 days old.
std::string ten_lines(int first_points, int step)
{
    std::string s;
    for (int i = 0; i < 10; i++)
        s += std::to_string(first_points - step * i) + "\t1\t1\t2026-01-" + (i < 9 ? "0" : "") +
             std::to_string(i + 1) + "\tP" + std::to_string(i) + "\n";
    return s;
}

// Eleven records in a file: the ten best stay, the eleventh line counts as
// damage.
TEST(Records, TheEleventhLineFallsOut)
{
    std::string text = ten_lines(100, 10) + "5\t1\t1\t2026-01-11\tLast\n";
    int bad = 0;
    records_table t = parsed(text, &bad);
    EXPECT_EQ(t.count, 10);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(text_of(t), ten_lines(100, 10));
    // A better eleventh line takes its place; the worst falls out.
    t = parsed(ten_lines(100, 10) + "95\t1\t1\t2026-01-11\tLate\n", &bad);
    EXPECT_EQ(bad, 1);
    EXPECT_STREQ(t.rows[1].name, "Late");
    EXPECT_EQ(t.rows[9].points, 20);
}

// The rank of a game and where it goes: ties after the older, the tenth
// falls out, no points no row, and names cut and defaulted.
TEST(Records, RankAndInsert)
{
    records_table t = parsed(ten_lines(100, 10));   // 100 ... 10
    EXPECT_EQ(record_rank(t, 0), -1);
    EXPECT_EQ(record_rank(t, 10), -1) << "as many as the tenth is not more";
    EXPECT_EQ(record_rank(t, 11), 9);
    EXPECT_EQ(record_rank(t, 100), 1) << "a tie goes after the older record";
    EXPECT_EQ(record_rank(t, 101), 0);

    EXPECT_EQ(insert_record(t, 50, 7, 3, "2026-12-19", "New"), 6);
    EXPECT_EQ(t.count, 10);
    EXPECT_STREQ(t.rows[5].name, "P5");
    EXPECT_STREQ(t.rows[6].name, "New");
    EXPECT_EQ(t.rows[9].points, 20) << "the old tenth fell out";
    EXPECT_EQ(insert_record(t, 20, 1, 1, "2026-12-19", "Tie"), -1);

    records_table empty = parsed("");
    EXPECT_EQ(record_rank(empty, 1), 0);
    EXPECT_EQ(record_rank(empty, -5), -1);

    struct { const char *typed, *stored; } names[] = {
        { "", "JOGADOR" }, { "    ", "JOGADOR" }, { "Abcdefghij12", "Abcdefghij12" },
        { "Abcdefghij123", "Abcdefghij12" }, { "a\tb\nc", "abc" }, { " x ", " x " },
        { "\xc3\xa9\xc3\xa9", "JOGADOR" },
    };
    for (const auto &n : names) {
        records_table one = parsed("");
        ASSERT_EQ(insert_record(one, 10, 4, 1, "2026-12-19", n.typed), 0);
        EXPECT_STREQ(one.rows[0].name, n.stored) << n.typed;
        // What is stored reads back as the same record.
        EXPECT_EQ(text_of(parsed(text_of(one))), text_of(one)) << n.typed;
    }
}

// Every line the game writes reads back unchanged, at the limits of each
// field.
TEST(Records, FormatReadsBack)
{
    records_table t = parsed("");
    insert_record(t, RECORD_POINTS_MAX, RECORD_BALLS_MAX, RECORD_LEVEL_MAX, "9999-12-31", "ZZZZZZZZZZZZ");
    insert_record(t, 1, 0, 1, "1970-01-01", "a");
    std::string text = text_of(t);
    EXPECT_EQ(text, "999999999\t999999999\t99999\t9999-12-31\tZZZZZZZZZZZZ\n1\t0\t1\t1970-01-01\ta\n");
    int bad = -1;
    EXPECT_EQ(text_of(parsed(text, &bad)), text);
    EXPECT_EQ(bad, 0);
}

// A private XDG_DATA_HOME for each test, removed after it.
class RecordsFile : public ::testing::Test {
protected:
    std::string data_home, folder, path;
    std::string saved_home, saved_xdg;
    bool had_home = false, had_xdg = false;

    void SetUp() override
    {
        char pattern[] = "/tmp/zentova-records-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data_home = pattern;
        folder = data_home + "/zentova";
        path = folder + "/records";
        if (const char *h = getenv("HOME")) {
            had_home = true;
            saved_home = h;
        }
        if (const char *x = getenv("XDG_DATA_HOME")) {
            had_xdg = true;
            saved_xdg = x;
        }
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    }

    void TearDown() override
    {
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
        if (had_xdg)
            setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(data_home, ignored);
    }

    static std::string read_text(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void write_text(const std::string &p, const std::string &text)
    {
        fs::create_directories(folder);
        std::ofstream(p, std::ios::binary) << text;
    }

    // Names in the folder other than the table and its lock.
    std::vector<std::string> others() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto &e : fs::directory_iterator(folder, ignored)) {
            std::string n = e.path().filename().string();
            if (n != "records" && n != "records.lock")
                names.push_back(n);
        }
        return names;
    }

    // Stores a game, and returns what it printed on stderr.
    std::string store(int points, const char *name, int *row = nullptr, bool *stored = nullptr,
                      records_table *table = nullptr)
    {
        records_table t;
        bool ok = false;
        testing::internal::CaptureStderr();
        int r = store_record(t, points, 4, 1, name, &ok);
        std::string err = testing::internal::GetCapturedStderr();
        if (row)
            *row = r;
        if (stored)
            *stored = ok;
        if (table)
            *table = t;
        return err;
    }
};

// The first game: the folders made, one line, no temporary file left.
TEST_F(RecordsFile, FirstGameMakesTheFolderAndTheFile)
{
    int row = -1;
    bool stored = false;
    EXPECT_EQ(store(10, "Ana", &row, &stored), "");
    EXPECT_EQ(row, 0);
    EXPECT_TRUE(stored);
    std::string text = read_text(path);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.substr(0, 9), "10\t4\t1\t20");
    EXPECT_EQ(text.substr(text.size() - 4), "Ana\n");
    EXPECT_TRUE(others().empty());

    records_table shown;
    read_records(shown);
    EXPECT_EQ(text_of(shown), text);
}

// Where the file goes: XDG_DATA_HOME when it is absolute, else HOME's
// .local/share; with neither, no file.
TEST_F(RecordsFile, PathFollowsTheXdgRules)
{
    struct { const char *xdg, *home, *want; } cases[] = {
        { "/data", "/home/u", "/data/zentova/records" },
        { "relative/dir", "/home/u", "/home/u/.local/share/zentova/records" },
        { "", "/home/u", "/home/u/.local/share/zentova/records" },
        { nullptr, "/home/u", "/home/u/.local/share/zentova/records" },
        { nullptr, "relative", nullptr },
        { nullptr, nullptr, nullptr },
    };
    for (const auto &c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        char got[4096], why[256] = "";
        bool found = records_file_path(got, sizeof got, why, sizeof why);
        EXPECT_EQ(found, c.want != nullptr) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
        if (found && c.want) {
            EXPECT_STREQ(got, c.want);
        } else {
            EXPECT_NE(std::string(why).find("HOME"), std::string::npos) << why;
        }
    }
}

// What is in the records' place, one case a row: the damaged thing is
// moved aside whole under records.damaged-YYYYMMDD-HHMMSS, stderr says so
// in one line, and the new table holds its good lines and the new game.
TEST_F(RecordsFile, DamagedFileIsKeptAsideWhole)
{
    enum kind { FILE_BYTES, SPARSE_100MB, A_FOLDER, A_FIFO };
    struct { const char *name; kind what; std::string bytes; std::string kept; } cases[] = {
        { "binary junk", FILE_BYTES, std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00\n\xff\xfe", 14), "" },
        { "junk around records", FILE_BYTES, "garbage\n" + LINE_A + "\x01\x02\n" + LINE_B, LINE_A + LINE_B },
        { "wrong field count", FILE_BYTES, LINE_A + "50\t4\t1\tBeto\n", LINE_A },
        { "number out of range", FILE_BYTES, LINE_A + "50\t4\t1000000\t2026-02-01\tBeto\n", LINE_A },
        { "overlong line", FILE_BYTES, std::string(300000, 'x') + "\n" + LINE_B, LINE_B },
        { "eleven records", FILE_BYTES, ten_lines(100, 10) + "5\t1\t1\t2026-01-11\tLast\n", ten_lines(100, 10) },
        { "100 MB file", SPARSE_100MB, LINE_A, LINE_A },
        { "a folder", A_FOLDER, "", "" },
        { "a FIFO", A_FIFO, "", "" },
    };
    for (const auto &c : cases) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        if (c.what == FILE_BYTES || c.what == SPARSE_100MB)
            write_text(path, c.bytes);
        if (c.what == SPARSE_100MB) {
            ASSERT_EQ(truncate(path.c_str(), 100L << 20), 0);
        }
        if (c.what == A_FOLDER) {
            fs::create_directories(path + "/inside");
            write_text(path + "/inside/note", "kept");
        }
        if (c.what == A_FIFO) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        }
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        std::string old_bytes = c.what == FILE_BYTES ? read_text(path) : "";

        // Shown before it is stored: the good lines, nothing changed.
        records_table shown;
        read_records(shown);
        EXPECT_EQ(text_of(shown), c.kept) << c.name;

        int row = -1;
        bool stored = false;
        std::string err = store(1, "New", &row, &stored);
        EXPECT_TRUE(stored) << c.name << ": " << err;
        std::vector<std::string> aside = others();
        ASSERT_EQ(aside.size(), 1u) << c.name;
        EXPECT_EQ(aside[0].rfind("records.damaged-", 0), 0u) << aside[0];
        EXPECT_EQ(aside[0].size(), std::string("records.damaged-YYYYMMDD-HHMMSS").size()) << aside[0];
        std::string kept_path = folder + "/" + aside[0];
        struct stat after;
        ASSERT_EQ(lstat(kept_path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": not the same file";
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
        if (c.what == FILE_BYTES) {
            EXPECT_EQ(read_text(kept_path), old_bytes) << c.name;
        }
        if (c.what == A_FOLDER) {
            EXPECT_EQ(read_text(kept_path + "/inside/note"), "kept");
        }

        std::string want = c.kept;
        if (parsed(want).count < 10)
            want += "1\t4\t1\t";
        std::string now = read_text(path);
        EXPECT_EQ(now.substr(0, want.size()), want) << c.name;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
        EXPECT_NE(err.find(kept_path), std::string::npos) << c.name << ": " << err;
    }
}

// Two damaged files in one second: the second is kept beside the first,
// never over it.
TEST_F(RecordsFile, SecondDamageInTheSameSecondKeepsBoth)
{
    write_text(path, "first junk\n");
    store(10, "A");
    write_text(path, "second junk\n");
    store(10, "B");
    std::vector<std::string> aside = others();
    ASSERT_EQ(aside.size(), 2u);
    std::string both;
    for (const std::string &n : aside)
        both += read_text(folder + "/" + n);
    // The clock may have turned a second between the two.
    EXPECT_TRUE(both == "first junk\nsecond junk\n" || both == "second junk\nfirst junk\n") << both;
}

// Runs fn in a child without the capabilities that let root write
// anywhere, under the limits it sets; returns its exit status, and what
// it wrote on stderr (through a pipe, which no file-size limit stops).
int in_child(const std::function<int()> &fn, std::string &err)
{
    fflush(stderr);
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 2);
        __user_cap_header_struct header = { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] = {};
        syscall(SYS_capset, &header, data);
        _exit(fn());
    }
    close(out[1]);
    char buf[4096];
    ssize_t n;
    err.clear();
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        err.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Folders that cannot be made or written, and a write that fails half
// way: nothing stored, the old table untouched, the game's row still
// given for the screen, the reason on stderr, no temporary file left.
TEST_F(RecordsFile, UnwritableFolderKeepsTheOldTable)
{
    enum { READ_ONLY_FOLDER, FILE_IN_THE_WAY, NO_HOME, FILE_SIZE_LIMIT, UNREADABLE_TABLE };
    struct { const char *name; int what; const char *why; } cases[] = {
        { "read-only folder", READ_ONLY_FOLDER, "Permission denied" },
        { "a file where the data folder goes", FILE_IN_THE_WAY, "Not a directory" },
        { "no HOME, no XDG_DATA_HOME", NO_HOME, "HOME" },
        { "a full disk (file size limit)", FILE_SIZE_LIMIT, "File too large" },
        { "a table that cannot be read", UNREADABLE_TABLE, "Permission denied" },
    };
    for (const auto &c : cases) {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(data_home, ignored);
        fs::create_directories(folder);
        write_text(path, LINE_A + LINE_B);
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        if (c.what == READ_ONLY_FOLDER)
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        if (c.what == UNREADABLE_TABLE)
            fs::permissions(path, fs::perms::none);
        if (c.what == FILE_IN_THE_WAY) {
            write_text(data_home + "/plain", "x");
            setenv("XDG_DATA_HOME", (data_home + "/plain/sub").c_str(), 1);
        }
        std::string err;
        int status = in_child([&] {
            if (c.what == NO_HOME) {
                unsetenv("XDG_DATA_HOME");
                unsetenv("HOME");
            }
            if (c.what == FILE_SIZE_LIMIT) {
                rlimit small = { 20, 20 };
                setrlimit(RLIMIT_FSIZE, &small);
            }
            records_table t;
            bool stored = true;
            int row = store_record(t, 60, 4, 1, "New", &stored);
            fflush(stderr);
            // The table for the screen: what could be read, and the game.
            bool shown = c.what == NO_HOME || c.what == FILE_IN_THE_WAY || c.what == UNREADABLE_TABLE
                             ? t.count == 1 && row == 0
                                                                         : t.count == 3 && row == 1;
            return stored ? 1 : shown ? 0 : 2;
        }, err);
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ignored);
        EXPECT_EQ(status, 0) << c.name << " (1: stored, 2: not shown)";
        EXPECT_EQ(read_text(path), LINE_A + LINE_B) << c.name;
        EXPECT_TRUE(others().empty()) << c.name << ": " << (others().empty() ? "" : others()[0]);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
        EXPECT_NE(err.find("record not stored"), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << c.name << ": " << err;
    }
}

// Games that end at the same moment in eight processes all keep their
// scores: each reads the table again under the lock.
TEST_F(RecordsFile, GamesEndingTogetherAreAllStored)
{
    const int GAMES = 8;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < GAMES; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0)
                _exit(3);
            records_table t;
            bool stored = false;
            std::string name = "G" + std::to_string(i);
            int row = store_record(t, 10 * (i + 1), 4, 1, name.c_str(), &stored);
            _exit(stored && row >= 0 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);   // all start at once
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int bad = -1;
    records_table t = parsed(read_text(path), &bad);
    EXPECT_EQ(bad, 0);
    ASSERT_EQ(t.count, GAMES);
    for (int i = 0; i < GAMES; i++)
        EXPECT_EQ(t.rows[i].points, 10 * (GAMES - i));
}

// A lock that another game never lets go of: this game waits about three
// seconds, then plays on without storing.
TEST_F(RecordsFile, StuckLockGivesUp)
{
    fs::create_directories(folder);
    int fd = open((folder + "/records.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    bool stored = true;
    int row = -1;
    std::string err = store(10, "Late", &row, &stored);
    close(fd);
    EXPECT_FALSE(stored);
    EXPECT_EQ(row, 0);
    EXPECT_NE(err.find("lock"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path));
}

// A temporary file left by a game killed while writing goes with the next
// game's table.
TEST_F(RecordsFile, LeftoverTemporaryFileIsRemoved)
{
    write_text(folder + "/.records.tmp-AbC123", "10\t4\t1\t2026-01-01\tHalf");
    write_text(folder + "/notes", "mine");
    store(10, "Next");
    std::vector<std::string> left = others();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], "notes");
}

// The name entry on the test platform: letters, digits and spaces typed,
// Backspace, everything else ignored, twelve at most, Enter ends it.
TEST_F(RecordsFile, NameEntryTakesLettersDigitsAndSpaces)
{
    setup_test_game();
    auto typed = [](int frame, int scancode, int c) { return null_key_event { frame, NULL_KEY_TYPED, (scancode << 8) | c }; };
    struct { const char *name; std::vector<null_key_event> keys; const char *want; } cases[] = {
        { "letters, digits, space", { typed(1, KEY_A, 'A'), typed(2, KEY_N, 'n'), typed(3, KEY_SPACE, ' '),
                                      typed(4, KEY_2, '2') }, "An 2" },
        { "backspace", { typed(1, KEY_A, 'a'), typed(1, KEY_B, 'b'), typed(2, KEY_BACKSPACE, 8),
                         typed(3, KEY_C, 'c') }, "ac" },
        { "backspace on nothing", { typed(1, KEY_BACKSPACE, 8), typed(2, KEY_X, 'x') }, "x" },
        { "signs, arrows, Esc and F-keys", { typed(1, KEY_MINUS, '-'), typed(1, KEY_UP, 0), typed(2, KEY_ESC, 27),
                                             typed(2, KEY_F1, 0), typed(3, KEY_TAB, 9), typed(3, KEY_Z, 'z'),
                                             typed(4, 0, 0xe9) }, "z" },
        { "thirteen letters", {}, "ABCDEFGHIJKL" },
        { "Enter at once", {}, "" },
    };
    cases[4].keys.clear();
    for (int i = 0; i < 13; i++)
        cases[4].keys.push_back(typed(1 + i, KEY_A + i, 'A' + i));
    for (auto &c : cases) {
        null_platform_reset();
        null_key_script = c.keys;
        null_key_script.push_back(typed(20, KEY_ENTER, 13));
        char name[RECORD_NAME_MAX + 1];
        enter_record_name(10, name);
        EXPECT_STREQ(name, c.want) << c.name;
        EXPECT_EQ(null_frames_waited, 20) << c.name << ": Enter ends it in the frame it is read";
        ASSERT_GE(null_waits.size(), 2u);
        EXPECT_EQ(null_waits[0], (null_wait { NULL_FADE_OUT, 64 }));
        EXPECT_EQ(null_waits[1], (null_wait { NULL_FADE_IN, 1 }));
    }
}

// After a game: no points or too few go straight on with no wait and no
// file; a game that makes the table is asked for its name, stored, and
// its table shown until a key.
TEST_F(RecordsFile, OfferRecordOnlyForAGameThatMakesTheTable)
{
    setup_test_game();
    null_platform_reset();
    offer_record(0, 0, 1);
    EXPECT_TRUE(null_waits.empty());
    EXPECT_FALSE(fs::exists(folder));

    write_text(path, ten_lines(100, 10));
    null_platform_reset();
    offer_record(10, 4, 1);
    EXPECT_TRUE(null_waits.empty()) << "10 is not more than the tenth";
    EXPECT_EQ(read_text(path), ten_lines(100, 10));

    null_platform_reset();
    null_key_script = { { 2, NULL_KEY_TYPED, (KEY_Q << 8) | 'Q' }, { 3, NULL_KEY_TYPED, KEY_ENTER << 8 } };
    offer_record(55, 9, 2);
    const std::vector<null_wait> want = {
        { NULL_FADE_OUT, 64 }, { NULL_FADE_IN, 1 }, { NULL_WAIT_FRAME, 0 }, { NULL_WAIT_FRAME, 0 },
        { NULL_WAIT_FRAME, 0 },
        { NULL_FADE_OUT, 1 }, { NULL_FADE_IN, 1 }, { NULL_WAIT_KEY, 0 }, { NULL_FADE_OUT, 1 },
    };
    EXPECT_EQ(null_waits, want);
    records_table t = parsed(read_text(path));
    ASSERT_EQ(t.count, 10);
    EXPECT_STREQ(t.rows[5].name, "Q");
    EXPECT_EQ(t.rows[5].points, 55);
    EXPECT_EQ(t.rows[5].balls, 9);
    EXPECT_EQ(t.rows[5].level, 2);
}

} // namespace
