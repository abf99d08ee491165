// The real program with unusual data files: pipes and devices in place of
// data.dat are refused at once, packed files play, damaged packed files
// are refused, data.dat is read just once, and a MIDI device that the
// configuration names and that fails is a sound failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "expected.h"
#include "harness.h"
#include "program_test.h"

static std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A work folder holding a packed copy of the build's data.dat, made by
// the library's own dat tool.
static std::string packed_work_dir()
{
    std::string dir = make_temp_dir("packed");
    write_bytes(dir + "/data.dat", read_bytes(build_dir() + "/data.dat"));
    std::string command = "cd '" + dir + "' && dat -c2 -n0 data.dat >/dev/null 2>&1";
    if (system(command.c_str()) != 0)
        return "";
    return dir;
}

class DataFile : public program_test {
protected:

    // Waits for the menu, then leaves it with a close request.
    void expect_menu_then_close()
    {
        ASSERT_TRUE(wait_until([&] { return menu_selection_shown(take_screenshot(x)) == 1; }, 30))
            << "no menu; " << program_stderr(run);
        ASSERT_TRUE(send_close_request(x));
        ASSERT_TRUE(wait_program(run, 10)) << "the program did not end";
        EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    }
};

// A pipe with no writer, a pipe fed the good file once, and a device in
// place of data.dat: each run ends at once with status 1 and the reason.
TEST_F(DataFile, PipesAndDevicesAreRefusedWithoutWaiting)
{
    struct special { const char *name; std::string dir; };
    std::vector<special> cases = { { "pipe without a writer", make_temp_dir("fifo") },
                                   { "pipe fed the good file", make_temp_dir("fifo-fed") },
                                   { "link to a device", make_temp_dir("device") } };
    ASSERT_EQ(mkfifo((cases[0].dir + "/data.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((cases[1].dir + "/data.dat").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (cases[2].dir + "/data.dat").c_str()), 0);

    // The feeder opens the pipe as soon as the game has it open for reading.
    std::vector<unsigned char> good = read_bytes(build_dir() + "/data.dat");
    std::string fed = cases[1].dir + "/data.dat";
    std::atomic<bool> runs_ended(false);
    std::thread feeder([fed, good, &runs_ended] {
        signal(SIGPIPE, SIG_IGN);
        double end = now_seconds() + 20;
        int fd = -1;
        while (fd < 0 && now_seconds() < end && !runs_ended) {
            fd = open(fed.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                usleep(5000);
        }
        if (fd >= 0) {
            ssize_t ignored = write(fd, good.data(), good.size());
            (void)ignored;
            close(fd);
        }
    });

    std::vector<program_run> runs(cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        program_config config;
        config.work_dir = cases[i].dir;
        start_program(runs[i], &x, config);
    }
    for (size_t i = 0; i < cases.size(); i++) {
        bool ended = wait_program(runs[i], 20);
        kill_program(runs[i]);
        EXPECT_TRUE(ended) << cases[i].name << ": still running";
        EXPECT_TRUE(exited_with(runs[i], 1)) << cases[i].name << ": " << describe_status(runs[i]);
        std::string err = program_stderr(runs[i]);
        EXPECT_NE(err.find("data.dat: it is not a regular file"), std::string::npos) << cases[i].name << ": " << err;
        if (!HasFailure())
            remove_run_files(runs[i]);
    }
    runs_ended = true;
    feeder.join();
}

// A file packed by the library's own tool plays like the unpacked one;
// the same file cut short is refused with the reason.
TEST_F(DataFile, PackedFileIsPlayedAndADamagedOneRefused)
{
    std::string dir = packed_work_dir();
    ASSERT_FALSE(dir.empty()) << "dat -c2 failed";
    std::vector<unsigned char> packed = read_bytes(dir + "/data.dat");
    ASSERT_EQ(std::string(packed.begin(), packed.begin() + 4), "slh!");

    program_run cut_run;
    program_config cut_config;
    cut_config.work_dir = make_temp_dir("packed-cut");
    write_bytes(cut_config.work_dir + "/data.dat",
             std::vector<unsigned char>(packed.begin(), packed.begin() + packed.size() / 2));
    start_program(cut_run, &x, cut_config);
    ASSERT_TRUE(wait_program(cut_run, 20)) << "the cut packed file did not end the program";
    EXPECT_TRUE(exited_with(cut_run, 1)) << describe_status(cut_run);
    std::string err = program_stderr(cut_run);
    EXPECT_NE(err.find("data.dat: once unpacked"), std::string::npos) << err;
    remove_run_files(cut_run);

    program_config config;
    config.work_dir = dir;
    start_program(run, &x, config);
    expect_menu_then_close();
}

// data.dat is opened once, without blocking, and the library loads the
// checked copy from memory: a file replaced after the check can never
// reach the loader.
TEST_F(DataFile, DataFileIsReadOnceAndLoadedFromTheCheckedCopy)
{
    if (system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    run.dir = make_temp_dir("strace");
    {
        std::ofstream cfg(run.dir + "/allegro.cfg");
        cfg << "[graphics]\ngfx_card = XWIN\n\n[sound]\ndigi_card = 0\nmidi_card = 0\n";
    }
    std::string trace = run.dir + "/trace";
    std::string exe = build_dir() + "/zentova";
    std::string display = ":" + std::to_string(x.display);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(build_dir().c_str()) != 0)
            _exit(126);
        int out_fd = open((run.dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open((run.dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("ALLEGRO", run.dir.c_str(), 1);
        setenv("HOME", run.dir.c_str(), 1);
        execlp("strace", "strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace.c_str(),
               exe.c_str(), (char *)nullptr);
        _exit(127);
    }
    run.pid = pid;
    run.finished = false;
    expect_menu_then_close();

    std::istringstream lines(file_text(trace));
    std::string line;
    int data_opens = 0, memory_loads = 0;
    bool nonblocking = false;
    while (std::getline(lines, line)) {
        if (line.find("\"data.dat\"") != std::string::npos) {
            data_opens++;
            nonblocking = line.find("O_NONBLOCK") != std::string::npos;
        }
        if (line.find("\"/proc/self/fd/") != std::string::npos)
            memory_loads++;
    }
    EXPECT_EQ(data_opens, 1) << file_text(trace);
    EXPECT_TRUE(nonblocking);
    EXPECT_GE(memory_loads, 1) << "the library did not load from the checked copy";
}

// A MIDI device named in the configuration that cannot be opened is a
// sound failure even with digital sound turned off.
TEST_F(DataFile, NamedMidiDeviceThatFailsIsASoundFailure)
{
    program_config config;
    config.sound_lines = "digi_card = 0\nmidi_card = AMID\n";
    start_program(run, &x, config);
    ASSERT_TRUE(wait_program(run, 10)) << "the program did not end";
    EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    const std::string head = "\nErro ao inicializar placa de som. \n";
    std::string out = program_stdout(run);
    EXPECT_EQ(out.substr(0, head.size()), head) << out;
}
