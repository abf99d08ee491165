// The real program in hostile surroundings: ending signals from the first
// moments on, configuration files that hang the library's reader, a
// display that accepts and never answers, a pipe as the display's
// authority file, closed standard streams, small stack and file-size
// limits, a patch set that is a pipe, a reordered data file, and the
// fallback copy of the data raced by another user. Every case ends in a
// bounded time with its status and its one line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "common/data_index.h"
#include "expected.h"
#include "harness.h"
#include "program_test.h"

// A display that takes connections and never says a word: a listening
// socket where the X server of display :number would be.
struct silent_display {
    int fd = -1;
    int number = -1;
    std::string path;

    bool open_one()
    {
        mkdir("/tmp/.X11-unix", 01777);
        for (int n = 700 + getpid() % 200; n < 1000; n++) {
            std::string p = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat info;
            if (lstat(p.c_str(), &info) == 0)
                continue;
            int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
            if (bind(s, (sockaddr *)&address, sizeof address) == 0 && listen(s, 16) == 0) {
                fd = s;
                number = n;
                path = p;
                return true;
            }
            close(s);
        }
        return false;
    }

    ~silent_display()
    {
        if (fd >= 0) {
            close(fd);
            unlink(path.c_str());
        }
    }
};

// What a case may set up before its run.
struct hostile_setup {
    program_config &config;
    std::string dir;               // a private folder for the case's files
    silent_display &silent;
};

// The six bytes that made the library's configuration reader spin.
static const unsigned char SPINNING_CONFIG[] = { 0xfd, 0xb2, 0x94, 0x85, 0xba, 0xb6 };

static const double AT_INTRO = -1;     // signal_at: once the intro shows

struct hostile_case {
    const char *name;
    void (*prepare)(hostile_setup &);
    int signal;             // 0: none
    double signal_at;       // seconds after the start, or AT_INTRO
    bool reach_menu;        // the game must reach its menu; a close request then ends it
    int status;
    const char *err_line;   // the start of the one line on standard error; "" for none
    const char *out_head;   // the start of standard output; "" for none
    double within;          // seconds from the start (from the signal when there is one)
};

static void nothing(hostile_setup &) {}

static void shell_wrapper(hostile_setup &s, const std::string &before_exec)
{
    s.config.wrapper = { "bash", "-c", before_exec + " exec \"$0\"" };
}

static void damaged_data(hostile_setup &s)
{
    std::vector<unsigned char> good = read_bytes(build_dir() + "/data.dat");
    write_bytes(s.dir + "/data.dat", std::vector<unsigned char>(good.begin(), good.begin() + 3000));
    s.config.work_dir = s.dir;
}

static void failing_midi(hostile_setup &s)
{
    s.config.sound_lines = "digi_card = 0\nmidi_card = AMID\n";
}

static void spinning_config(hostile_setup &s)
{
    // HOME and ALLEGRO are the run's folder, which the harness writes its
    // allegro.cfg into; the spinning file goes into a folder of its own.
    write_bytes(s.dir + "/allegro.cfg",
                std::vector<unsigned char>(SPINNING_CONFIG, SPINNING_CONFIG + sizeof SPINNING_CONFIG));
    s.config.environment.push_back("ALLEGRO=" + s.dir);
}

// A good configuration naming a language whose file of texts spins.
static void spinning_language(hostile_setup &s)
{
    write_bytes(s.dir + "/xxtext.cfg",
                std::vector<unsigned char>(SPINNING_CONFIG, SPINNING_CONFIG + sizeof SPINNING_CONFIG));
    std::ofstream(s.dir + "/allegro.cfg") << "[graphics]\ngfx_card = XWIN\n[sound]\ndigi_card = 0\nmidi_card = 0\n"
                                             "[system]\nlanguage = xx\n";
    s.config.environment.push_back("ALLEGRO=" + s.dir);
}

static void silent_display_used(hostile_setup &s)
{
    ASSERT_TRUE(s.silent.open_one()) << "no free display number for the silent display";
    s.config.environment.push_back("DISPLAY=:" + std::to_string(s.silent.number));
}

static void authority_fifo(hostile_setup &s)
{
    ASSERT_EQ(mkfifo((s.dir + "/Xauthority").c_str(), 0600), 0);
    s.config.environment.push_back("XAUTHORITY=" + s.dir + "/Xauthority");
}

static void patch_set_fifo(hostile_setup &s)
{
    ASSERT_EQ(mkfifo((s.dir + "/patches.dat").c_str(), 0600), 0);
    s.config.sound_lines = "digi_card = 0\npatches = " + s.dir + "/patches.dat\n";
}

static void sorted_data(hostile_setup &s)
{
    write_bytes(s.dir + "/data.dat", read_bytes(build_dir() + "/data.dat"));
    std::string command = "cd '" + s.dir + "' && dat -c2 data.dat >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << "dat -c2 failed";
    s.config.work_dir = s.dir;
}

static void unknown_system(hostile_setup &s)
{
    s.config.sound_lines += "\n[system]\nsystem = QWER\n";
}

static void one_process_allowed(hostile_setup &s)
{
    // Root is not held to the limit, so the run is made as nobody then.
    if (geteuid() == 0)
        s.config.wrapper = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             "bash", "-c", "ulimit -u 1 && exec \"$0\"" };
    else
        shell_wrapper(s, "ulimit -u 1 &&");
}

static const char DAMAGED_LINE[] = "zentova: cannot use the game data file data.dat: object ";
static const char SOUND_TEXT[] = "\nErro ao inicializar placa de som. \n";
static const char FAREWELL_HEAD[] = "\n\r Sugest";

static const hostile_case CASES[] = {
    { "TERM_at_0_1_s", nothing, SIGTERM, 0.1, false, 128 + SIGTERM, "", "", 1 },
    { "INT_at_0_1_s", nothing, SIGINT, 0.1, false, 128 + SIGINT, "", "", 1 },
    { "HUP_at_0_1_s", nothing, SIGHUP, 0.1, false, 128 + SIGHUP, "", "", 1 },
    { "QUIT_at_0_1_s", nothing, SIGQUIT, 0.1, false, 128 + SIGQUIT, "", "", 1 },
    { "TERM_at_0_3_s", nothing, SIGTERM, 0.3, false, 128 + SIGTERM, "", "", 1 },
    { "INT_at_0_3_s", nothing, SIGINT, 0.3, false, 128 + SIGINT, "", "", 1 },
    { "HUP_at_0_3_s", nothing, SIGHUP, 0.3, false, 128 + SIGHUP, "", "", 1 },
    { "QUIT_at_0_3_s", nothing, SIGQUIT, 0.3, false, 128 + SIGQUIT, "", "", 1 },
    { "TERM_in_the_intro", nothing, SIGTERM, AT_INTRO, false, 128 + SIGTERM, "", "", 1 },
    { "INT_in_the_intro", nothing, SIGINT, AT_INTRO, false, 128 + SIGINT, "", "", 1 },
    { "HUP_in_the_intro", nothing, SIGHUP, AT_INTRO, false, 128 + SIGHUP, "", "", 1 },
    { "QUIT_in_the_intro", nothing, SIGQUIT, AT_INTRO, false, 128 + SIGQUIT, "", "", 1 },
    { "spinning_configuration", spinning_config, 0, 0, false, 1,
      "zentova: the library's configuration file ", "", 5 },
    { "spinning_language_texts", spinning_language, 0, 0, false, 1,
      "zentova: the library's configuration file ", "", 5 },
    { "display_that_never_answers", silent_display_used, 0, 0, false, 1,
      "zentova: the display :", "", 16 },
    { "INT_while_the_display_never_answers", silent_display_used, SIGINT, 0.3, false, 128 + SIGINT, "", "", 1 },
    { "TERM_while_the_display_never_answers", silent_display_used, SIGTERM, 3, false, 128 + SIGTERM, "", "", 1 },
    { "display_authority_is_a_fifo", authority_fifo, 0, 0, false, 1,
      "zentova: the display's authority file ", "", 5 },
    { "stdin_closed_damaged_data", [](hostile_setup &s) { damaged_data(s); shell_wrapper(s, "exec 0<&-;"); },
      0, 0, false, 1, DAMAGED_LINE, "", 10 },
    { "stdout_closed_damaged_data", [](hostile_setup &s) { damaged_data(s); shell_wrapper(s, "exec 1>&-;"); },
      0, 0, false, 1, DAMAGED_LINE, "", 10 },
    { "stderr_closed_damaged_data", [](hostile_setup &s) { damaged_data(s); shell_wrapper(s, "exec 2>&-;"); },
      0, 0, false, 1, "", "", 10 },
    { "all_closed_damaged_data", [](hostile_setup &s) { damaged_data(s); shell_wrapper(s, "exec 0<&- 1>&- 2>&-;"); },
      0, 0, false, 1, "", "", 10 },
    { "stdin_closed_failing_midi", [](hostile_setup &s) { failing_midi(s); shell_wrapper(s, "exec 0<&-;"); },
      0, 0, false, 1, "", SOUND_TEXT, 10 },
    { "stdout_closed_failing_midi", [](hostile_setup &s) { failing_midi(s); shell_wrapper(s, "exec 1>&-;"); },
      0, 0, false, 1, "", "", 10 },
    { "stderr_closed_failing_midi", [](hostile_setup &s) { failing_midi(s); shell_wrapper(s, "exec 2>&-;"); },
      0, 0, false, 1, "", SOUND_TEXT, 10 },
    { "all_closed_failing_midi", [](hostile_setup &s) { failing_midi(s); shell_wrapper(s, "exec 0<&- 1>&- 2>&-;"); },
      0, 0, false, 1, "", "", 10 },
    { "stack_limit_64_KB", [](hostile_setup &s) { shell_wrapper(s, "ulimit -s 64 &&"); },
      0, 0, true, 1, "", FAREWELL_HEAD, 10 },
    { "file_size_limit_100_KB", [](hostile_setup &s) { shell_wrapper(s, "ulimit -f 100 &&"); },
      0, 0, false, 1,
      "zentova: cannot load the game data file data.dat: cannot make a private copy of the data for loading: "
      "File too large (the file-size limit, ulimit -f, is below the ", "", 10 },
    { "patch_set_is_a_fifo", patch_set_fifo, 0, 0, true, 1, "zentova: the music patch set ", FAREWELL_HEAD, 10 },
    { "objects_sorted_by_name", sorted_data, 0, 0, false, 1,
      "zentova: the game data file data.dat does not hold what the game needs: object 8 is a \"FILE\" object, "
      "the game needs \"BMP \": the objects are not in the game's order", "", 10 },
    { "system_driver_that_does_not_exist", unknown_system, 0, 0, false, 1,
      "zentova: the library could not start the system driver \"QWER\"", "", 10 },
    { "one_process_allowed", one_process_allowed, 0, 0, false, 1,
      "zentova: cannot start the thread that watches for Ctrl-C: Resource temporarily unavailable", "", 10 },
};

// Standard error without the sound library's own notes, which it prints
// whatever the game does.
static std::string game_lines(const std::string &err)
{
    std::istringstream lines(err);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.rfind("ALSA lib ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// True once the program's first lines have run: its main thread blocks
// the ending signals (SigBlk in /proc/PID/status).
static bool ending_signals_blocked(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) {
            unsigned long long mask = strtoull(line.c_str() + 7, nullptr, 16);
            for (int s : { SIGTERM, SIGINT, SIGHUP, SIGQUIT })
                if (!(mask & (1ULL << (s - 1))))
                    return false;
            return true;
        }
    return false;
}

// Cases are named by their names in messages.
static void PrintTo(const hostile_case &c, std::ostream *os)
{
    *os << c.name;
}

class Hostile : public program_test, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(Hostile, EndsInTimeWithItsStatusAndLine)
{
    const hostile_case &c = GetParam();
    program_config config;
    silent_display silent;
    hostile_setup setup = { config, make_temp_dir("hostile"), silent };
    c.prepare(setup);
    if (HasFatalFailure())
        return;

    double started = now_seconds();
    start_program(run, &x, config);
    double from = started;
    if (c.signal) {
        if (c.signal_at == AT_INTRO) {
            ASSERT_TRUE(wait_until([&] { return count_mismatches(take_screenshot(x), intro_page()) == 0; }, 15))
                << "no intro picture; " << program_stderr(run);
        }
        else {
            // Until the system has loaded the program's libraries no code
            // of it runs, and a signal ends it the system's way; the moment
            // counts from the start, but not before main has begun.
            ASSERT_TRUE(wait_until([&] { return ending_signals_blocked(run.pid); }, 10, 2))
                << "main never began; " << describe_status(run);
            double at = started + c.signal_at;
            while (now_seconds() < at && !wait_program(run, at - now_seconds()))
                ;
            ASSERT_FALSE(run.finished) << "ended before the signal: " << describe_status(run) << "; "
                                       << program_stderr(run);
        }
        from = now_seconds();
        ASSERT_EQ(kill(run.pid, c.signal), 0);
    }
    if (c.reach_menu) {
        ASSERT_TRUE(wait_until([&] { return menu_selection_shown(take_screenshot(x)) == 1; }, 30))
            << "no menu; " << describe_status(run) << "; " << program_stderr(run);
        from = now_seconds();
        ASSERT_TRUE(send_close_request(x));
    }
    bool ended = wait_program(run, c.within + 20);
    double took = now_seconds() - from;
    ASSERT_TRUE(ended) << "still running (hung); " << program_stderr(run);
    EXPECT_TRUE(exited_with(run, c.status)) << describe_status(run) << "; " << program_stderr(run);
    EXPECT_LT(took, c.within) << "ended only after " << took << " s";

    std::string err = game_lines(program_stderr(run));
    if (c.err_line[0]) {
        EXPECT_EQ(err.rfind(c.err_line, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "not one line: " << err;
    }
    else {
        EXPECT_EQ(err, "");
    }
    std::string out = program_stdout(run);
    if (c.out_head[0])
        EXPECT_EQ(out.rfind(c.out_head, 0), 0u) << out;
    else
        EXPECT_EQ(out, "");
    printf("%s: %s %.3f s after %s\n", c.name, describe_status(run).c_str(), took,
           c.signal ? "the signal" : c.reach_menu ? "the close request" : "the start");
    if (!HasFailure())
        std::system(("rm -rf '" + setup.dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Surroundings, Hostile, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<hostile_case> &info) {
                             return std::string(info.param.name);
                         });

// The copy of the data made where memfd_create fails (an LD_PRELOAD shim
// refuses it, and in every other run O_TMPFILE too), while another user
// renames files of their own over every name in a world-writable folder
// without the sticky bit, which is the game's TMPDIR, for the whole run.
// The game must load its own checked bytes every time (the rival's files
// carry a palette the check refuses), leave no file behind, even when
// killed, and fall back to /tmp when TMPDIR cannot be used.
static uint32_t get32(const std::vector<unsigned char> &b, size_t at)
{
    return ((uint32_t)b[at] << 24) | ((uint32_t)b[at + 1] << 16) | ((uint32_t)b[at + 2] << 8) | b[at + 3];
}

// The build's data.dat with the first palette entry above 63, which the
// game's check refuses: a file the game must never load.
static std::vector<unsigned char> data_with_a_bad_palette()
{
    std::vector<unsigned char> b = read_bytes(build_dir() + "/data.dat");
    size_t at = 12;
    for (int index = 0; at + 12 <= b.size();) {
        uint32_t kind = get32(b, at);
        if (kind == (uint32_t)DAT_ID('p', 'r', 'o', 'p')) {
            at += 12 + get32(b, at + 8);
            continue;
        }
        if (index == DAT_PALETTE) {
            b[at + 12] = 200;
            return b;
        }
        at += 12 + get32(b, at + 4);
        index++;
    }
    return {};
}

// Every regular file under folder.
static void collect_files(const std::string &folder, std::vector<std::string> &files)
{
    DIR *d = opendir(folder.c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            collect_files(path, files);
        else
            files.push_back(path);
    }
    closedir(d);
}

class Fallback : public program_test {
protected:
    pid_t rival = -1;

    // Runs until killed: fills the folder with the rival's data files and
    // renames them over every name the game makes in it, folders included.
    void start_rival(const std::string &folder, const std::vector<unsigned char> &decoy)
    {
        rival = fork();
        if (rival != 0)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        std::set<std::string> planted;     // the rival's own folders under the game's names
        for (long n = 0;; n++) {
            std::string mine = folder + "/rival-" + std::to_string(n % 64);
            int fd = open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ssize_t ignored = write(fd, decoy.data(), decoy.size());
                (void)ignored;
                close(fd);
            }
            DIR *d = opendir(folder.c_str());
            if (!d)
                continue;
            while (dirent *e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == ".." || name.rfind("rival-", 0) == 0 || planted.count(name))
                    continue;
                std::string theirs = folder + "/" + name;
                // A folder of the game's: moved aside, and one of the
                // rival's with the same inner name in its place.
                if (rename(theirs.c_str(), (folder + "/rival-moved-" + std::to_string(n)).c_str()) == 0) {
                    mkdir(theirs.c_str(), 0777);
                    rename(mine.c_str(), (theirs + "/data").c_str());
                    planted.insert(name);
                }
                else {
                    rename(mine.c_str(), theirs.c_str());
                }
            }
            closedir(d);
        }
    }

    void TearDown() override
    {
        if (rival > 0) {
            kill(rival, SIGKILL);
            waitpid(rival, nullptr, 0);
        }
        program_test::TearDown();
    }
};

TEST_F(Fallback, RacedTemporaryCopyIsNeverAnotherFile)
{
    const int RUNS = 10;
    std::string folder = make_temp_dir("world-writable");
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);   // writable by all, no sticky bit
    std::vector<unsigned char> decoy = data_with_a_bad_palette();
    ASSERT_FALSE(decoy.empty());
    start_rival(folder, decoy);

    std::string log = make_temp_dir("shim-log") + "/refused";
    for (int i = 0; i < RUNS + 1; i++) {
        bool no_tmpfile = i % 2 == 1;
        bool killed = i == RUNS - 1;
        bool missing_tmpdir = i == RUNS;    // the last run: TMPDIR does not exist
        std::string what = "run " + std::to_string(i + 1) + (no_tmpfile ? " (no O_TMPFILE)" : "") +
                           (killed ? " (killed)" : "") + (missing_tmpdir ? " (TMPDIR missing)" : "");
        remove_run_files(run);
        run = program_run();
        unlink(log.c_str());
        program_config config;
        config.environment = { "LD_PRELOAD=" + build_dir() + "/libno_memfd.so",
                               "NO_MEMFD_LOG=" + log,
                               "TMPDIR=" + (missing_tmpdir ? folder + "/no-such-folder" : folder) };
        if (no_tmpfile)
            config.environment.push_back("NO_MEMFD_NO_TMPFILE=1");
        start_program(run, &x, config);
        // The intro comes only after the check of the loaded objects, which
        // refuses the rival's files: its picture proves the game's own data.
        ASSERT_TRUE(wait_until([&] { return count_mismatches(take_screenshot(x), intro_page()) == 0; }, 20))
            << what << ": no intro; " << describe_status(run) << "; " << program_stderr(run);
        std::vector<unsigned char> log_bytes = read_bytes(log);
        std::string refused(log_bytes.begin(), log_bytes.end());
        EXPECT_NE(refused.find("memfd_create refused"), std::string::npos) << what << ": the shim was not used";
        if (no_tmpfile) {
            EXPECT_NE(refused.find("O_TMPFILE refused"), std::string::npos) << what;
        }
        kill(run.pid, killed ? SIGKILL : SIGTERM);
        ASSERT_TRUE(wait_program(run, 10)) << what << ": still running";
        if (!killed) {
            EXPECT_TRUE(exited_with(run, 128 + SIGTERM)) << what << ": " << describe_status(run);
        }
        EXPECT_EQ(game_lines(program_stderr(run)), "") << what;
        if (HasFailure())
            return;
    }
    kill(rival, SIGKILL);
    waitpid(rival, nullptr, 0);
    rival = -1;

    // Nothing of the game's is left in the folder: every file there, in
    // whatever folder, is one of the rival's.
    std::vector<std::string> files;
    collect_files(folder, files);
    for (const std::string &path : files) {
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        if (geteuid() == 0) {
            EXPECT_EQ(info.st_uid, 65534u) << "a file of the game's was left: " << path;
        }
        else {
            // The rival's own, perhaps cut short where it was killed.
            std::vector<unsigned char> bytes = read_bytes(path);
            EXPECT_TRUE(bytes.size() <= decoy.size() && std::equal(bytes.begin(), bytes.end(), decoy.begin()))
                << "a file of the game's was left: " << path;
        }
    }
    printf("%d runs raced, %zu files of the rival's in the folder at the end\n", RUNS + 1, files.size());
    std::system(("rm -rf '" + folder + "'").c_str());
}
