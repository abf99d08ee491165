// On a machine without a sound card the game plays silently and prints
// nothing of the ALSA library's: the run below uses the system's ALSA
// configuration with its default card moved to one that does not exist,
// which is what ALSA meets on such a machine, and checks first that this
// configuration does make ALSA complain.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "program_test.h"

// The ALSA configuration: the system's own, with card 9 as the default.
static std::string write_cardless_config(const std::string &dir)
{
    std::string path = dir + "/asound.conf";
    std::ofstream f(path);
    f << "</usr/share/alsa/alsa.conf>\n"
         "defaults.ctl.card 9\n"
         "defaults.pcm.card 9\n";
    return path;
}

// What libasound itself prints on standard error when this process opens
// the default output with that configuration and no error handler set.
static std::string alsa_lines_without_handler(const std::string &config, const std::string &dir)
{
    void *alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa)
        return "";
    typedef int (*pcm_open)(void **, const char *, int, int);
    typedef int (*pcm_close)(void *);
    auto open = reinterpret_cast<pcm_open>(dlsym(alsa, "snd_pcm_open"));
    auto close_pcm = reinterpret_cast<pcm_close>(dlsym(alsa, "snd_pcm_close"));
    if (!open || !close_pcm)
        return "";
    std::string captured = dir + "/alsa-stderr";
    fflush(stderr);
    int saved = dup(2);
    int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    void *pcm = nullptr;
    if (open(&pcm, "default", 0 /* playback */, 0) == 0)
        close_pcm(pcm);
    unsetenv("ALSA_CONFIG_PATH");
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(captured);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Quiet : public program_test {};

TEST_F(Quiet, NoAlsaLinesWithoutASoundCard)
{
    std::string dir = make_temp_dir("cardless");
    std::string config = write_cardless_config(dir);
    std::string control = alsa_lines_without_handler(config, dir);
    ASSERT_NE(control.find("ALSA lib"), std::string::npos)
        << "this ALSA configuration makes ALSA print nothing, so it proves nothing:\n" << control;

    program_config game;
    game.sound_lines = "";            // autodetection, as a player's machine has it
    game.environment = { "ALSA_CONFIG_PATH=" + config };
    start_program(run, &x, game);
    ASSERT_TRUE(wait_for_screen(x, [](const screenshot &s) { return menu_selection_shown(s) == 1; }, 30))
        << "no menu" << "\nstdout:\n" << program_stdout(run) << "\nstderr:\n" << program_stderr(run);
    ASSERT_TRUE(send_close_request(x));
    ASSERT_TRUE(wait_program(run, 10)) << "the program did not end on the close request";
    EXPECT_TRUE(exited_with(run, 1)) << describe_status(run);
    std::string printed = program_stdout(run) + program_stderr(run);
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_EQ(program_stderr(run), "");
    std::string remove = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(remove.c_str()), 0);
}
