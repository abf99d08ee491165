// The check of the library's configuration file: what the library's reader
// takes and what it cannot, tried on the real reader too.
#include <gtest/gtest.h>

#include <allegro.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "shell/config_check.h"

static bool check(const std::string &text, std::string &why)
{
    return check_config_text((const unsigned char *)text.data(), text.size(), why);
}

struct config_case {
    const char *name;
    std::string text;
    const char *reason;     // "" when the text is fine; else a part of the reason
};

TEST(ConfigCheck, RefusesWhatTheLibraryCannotTakeAndNamesTheLine)
{
    const config_case cases[] = {
        { "the tests' own file", "[graphics]\ngfx_card = XWIN\n\n[sound]\ndigi_card = 0\nmidi_card = 0\n", "" },
        { "CR LF, tabs and a comment", "# sound\r\n[sound]\r\n\tdigi_card\t= 0\r\n", "" },
        { "UTF-8 in a comment", "# m\xc3\xbasica e \xe2\x82\xac e \xf0\x9f\x8e\xb5\n[sound]\n", "" },
        { "the six spinning bytes", "\xfd\xb2\x94\x85\xba\xb6", "line 1 holds bytes that are not UTF-8 text (fd b2 94 85 ba b6): a character the library's reader never finishes" },
        { "spinning bytes on line 3", "[a]\r\nb = 1\r\nc = \xfd\xb2\x94\x85\xba\xb6\n", "line 3" },
        { "a lone continuation byte", "# caf\xa9\n", "not UTF-8" },
        { "Latin-1 text", "# m\xfasica\n", "not UTF-8" },
        { "an overlong slash", "path = \xc0\xaf\n", "not UTF-8" },
        { "a five-byte form", "x = \xf8\x88\x80\x80\x80\n", "not UTF-8" },
        { "a character cut at the end", "x = \xe2\x82", "not UTF-8" },
        { "a NUL byte", std::string("[sound]\ndigi_card = 0\0 1\n", 25), "line 2 holds a NUL byte" },
        { "an escape byte", "gfx_card = \x1b[31m\n", "control byte 1b" },
        { "a DEL byte", "gfx_card = XWIN\x7f\n", "control byte 7f" },
        { "a line of 255 bytes", "# " + std::string(253, 'x') + "\n", "" },
        { "a line of 256 bytes", "# " + std::string(254, 'x') + "\n", "line 1 is 256 bytes long" },
        { "a last line of 300 bytes without its end", "[a]\n# " + std::string(298, 'x'), "line 2 is 300 bytes long" },
    };
    for (const config_case &c : cases) {
        std::string why;
        bool ok = check(c.text, why);
        if (!c.reason[0]) {
            EXPECT_TRUE(ok) << c.name << ": " << why;
        }
        else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        }
    }
}

// The language named in [system], found as the library finds its values.
TEST(ConfigCheck, ConfigValueIsReadAsTheLibraryReadsIt)
{
    const std::string text = "language = global\n[graphics]\nlanguage = gfx\n"
                             "[System]\n# language = comment\n  LANGUAGE\t=  pt  \r\n[sound]\nlanguage = snd\n";
    EXPECT_EQ(config_value(text, "system", "language"), "pt");
    EXPECT_EQ(config_value(text, "graphics", "language"), "gfx");
    EXPECT_EQ(config_value(text, "system", "missing"), "");
    EXPECT_EQ(config_value("[system]\nlanguage=en", "system", "language"), "en");
}

// Reads text with the library's own configuration reader in a child
// process and asks it for one value: the child's status, or -SIGALRM when
// the reader did not come back within two seconds.
static int library_reads(const std::string &text)
{
    pid_t pid = fork();
    if (pid == 0) {
        alarm(2);
        set_config_data(text.data(), (int)text.size());
        const char *value = get_config_string("sound", "digi_card", "none");
        _exit(std::string(value) == "0" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The refused bytes really hang the library's reader, and an accepted file
// of the same shape is read as the check expects.
TEST(ConfigCheck, TheLibraryHangsOnTheRefusedBytesAndReadsTheAcceptedOnes)
{
    std::string why;
    std::string good = "# m\xc3\xbasica\n[sound]\ndigi_card = 0\n";
    std::string spinning = "\xfd\xb2\x94\x85\xba\xb6\n[sound]\ndigi_card = 0\n";
    ASSERT_TRUE(check(good, why)) << why;
    ASSERT_FALSE(check(spinning, why));
    EXPECT_EQ(library_reads(good), 0);
    EXPECT_EQ(library_reads(spinning), -SIGALRM);
}
