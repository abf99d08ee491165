// Sound set-up: digital sound for the samples and MIDI for the music.
//
// The music is played by the library's software synthesiser (DIGMID) from
// the patch set beside the executable. That synthesiser borrows voices from
// the digital output, so on a machine with no usable digital output the
// plain install_sound() call fails ("Insufficient digital voices
// available") only because the patch set is there; without the patch set
// the same machine installs no drivers and succeeds. That one case is not
// an error of the game: it then runs silently. Every other failure is,
// among them a MIDI device that the library's configuration names and that
// cannot be opened, with or without digital sound.
#include "shell/sound_setup.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "datafile/datafile_check.h"

// Prints the sound error text with the library's error text and ends the
// process with status 1 (the library's own exit handler shuts it down).
static void sound_failure(const char *error_text)
{
    printf("\nErro ao inicializar placa de som. \n%s\n\n", error_text);
    fflush(stdout);
    exit(1);
}

// The MIDI device the configuration asks for: autodetection unless named.
static int configured_midi_card()
{
    return get_config_id("sound", "midi_card", MIDI_AUTODETECT);
}

// True when the music would come from the software synthesiser: the
// configuration names it, or leaves the choice to autodetection.
static bool music_wants_synthesiser()
{
    int card = configured_midi_card();
    return card == MIDI_AUTODETECT || card == MIDI_DIGMID;
}

// Where the synthesiser finds its patch set, searched the way the library
// searches it; empty when there is none.
static std::string patch_set_path()
{
    char found[1024];
    const char *name = get_config_string("sound", "patches", nullptr);
    if (find_allegro_resource(found, name, nullptr, "patches.dat", "default.cfg", "ULTRADIR", "midi",
                              sizeof found) != 0)
        return "";
    std::string path = found;
    size_t hash = path.find('#');
    if (hash != std::string::npos)
        path.erase(hash);
    return path;
}

// Says on standard error that the music is silent and why.
static void warn_no_music(const std::string &reason)
{
    fprintf(stderr, "zentova: %s; the game plays on without music\n", reason.c_str());
    fflush(stderr);
}

// With digital sound working, makes sure the synthesiser has a patch set
// it can read. The library says nothing when it finds none (autodetection
// then installs no MIDI at all), and reads a damaged one blindly when the
// music starts; so the set is checked here like the game's data, and when
// it is damaged the music is turned off before it is ever read.
static void check_patch_set()
{
    if (digi_card == DIGI_NONE || !music_wants_synthesiser())
        return;
    if (midi_driver->id != MIDI_DIGMID) {
        warn_no_music("the music patch set patches.dat is missing or cannot be read");
        return;
    }
    std::string path = patch_set_path();
    std::string why;
    if (path.empty() || path.find("patches.dat") == std::string::npos)
        return;         // a patch directory of loose files: the library reads it alone
    if (check_datafile_file(path.c_str(), why))
        return;
    warn_no_music("the music patch set " + path + " cannot be read (" + why + ")");
    remove_sound();
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, "") != 0)
        sound_failure(allegro_error);
}

// The first place, in the library's search order, where something named
// like a patch set exists, and whether it is a regular file. The library
// opens what it finds there to look inside, and a pipe or a device would
// hold it for ever; so only a regular file may be left to it.
static bool patch_set_is_unusable(std::string &found)
{
    std::vector<std::string> bases;
    const char *named = get_config_string("sound", "patches", nullptr);
    if (named && named[0]) {
        struct stat info;
        if (stat(named, &info) == 0 && !S_ISDIR(info.st_mode)) {
            found = named;
            return !S_ISREG(info.st_mode);
        }
        bases.push_back(named);
    }
    char exe[4096];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        exe[length] = 0;
        std::string folder = exe;
        bases.push_back(folder.substr(0, folder.rfind('/') + 1));
    }
    for (const char *variable : { "ALLEGRO", "ULTRADIR" })
        if (const char *value = getenv(variable))
            bases.push_back(value);
    if (const char *home = getenv("HOME"))
        bases.push_back(home);
    bases.push_back("/etc");
    bases.push_back("/usr/share/allegro");
    bases.push_back("/usr/local/share/allegro");
    for (std::string base : bases) {
        if (!base.empty() && base.back() != '/')
            base += '/';
        for (const char *name : { "patches.dat", "default.cfg", "midi/patches.dat", "midi/default.cfg" }) {
            struct stat info;
            std::string path = base + name;
            if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
                continue;
            found = path;
            return !S_ISREG(info.st_mode);
        }
    }
    return false;
}

// Installs digital sound and MIDI. When that fails, installs digital
// sound alone to tell the cases apart: if that succeeds with no digital
// output and the music was to come from the synthesiser, the machine simply
// has no sound device and the game goes on silently; otherwise a real
// device failed, and the error of the first attempt (the one that names the
// device the game asked for) is shown.
void install_game_sound()
{
    std::string found;
    if (music_wants_synthesiser() && patch_set_is_unusable(found)) {
        warn_no_music("the music patch set " + found + " is not a regular file (a pipe or a device)");
        if (install_sound(DIGI_AUTODETECT, MIDI_NONE, "") != 0)
            sound_failure(allegro_error);
        return;
    }
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "") == 0) {
        check_patch_set();
        return;
    }

    char first_error[ALLEGRO_ERROR_SIZE];
    strncpy(first_error, allegro_error, sizeof first_error - 1);
    first_error[sizeof first_error - 1] = 0;

    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, "") == 0) {
        if (digi_card == DIGI_NONE && music_wants_synthesiser())
            return;          // no sound device: play on in silence
        // Digital sound works or was turned off, so it was the MIDI device
        // that failed.
        remove_sound();
    }
    sound_failure(first_error);
}
