// The library's configuration file, checked before the library reads it.
//
// The library reads one file, the first it finds of: allegro.cfg beside
// the executable, $ALLEGRO/allegro.cfg, ~/allegro.cfg, ~/.allegrorc,
// /etc/allegro.cfg, /etc/allegrorc. Its reader takes the text as UTF-8 and
// trusts it: a character that decodes to 2^30 or more (the six bytes
// fd b2 94 85 ba b6, say) makes its encoder count bits for ever, so the
// game would never start; a NUL byte cuts a line short without a word; a
// line longer than its first 256-byte line buffer can be written past that
// buffer. Such a file ends the game with one line naming it. A
// [system] language = xx in it makes the same reader read the texts of that
// language (xxtext.cfg), which are checked the same way. Starting
// without it is no better: the library reads no other file then, so every
// setting of the player (graphics card, sound card, devices) would be
// dropped without a word.
#include "shell/config_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const size_t LIBRARY_LINE_BUFFER = 256;
static const long MAX_CONFIG_BYTES = 1024L * 1024;

// "fd b2 94": the bytes in hexadecimal, for messages.
static std::string hex_bytes(const unsigned char *bytes, size_t count)
{
    std::string text;
    char one[4];
    for (size_t i = 0; i < count; i++) {
        snprintf(one, sizeof one, "%s%02x", i ? " " : "", bytes[i]);
        text += one;
    }
    return text;
}

// Length of the well-formed UTF-8 character (at most 4 bytes, no overlong
// form) at bytes[0..left), or 0 when it is not one.
static size_t utf8_character(const unsigned char *bytes, size_t left)
{
    unsigned char lead = bytes[0];
    size_t length;
    uint32_t value;
    if (lead >= 0xc2 && lead <= 0xdf) { length = 2; value = lead & 0x1f; }
    else if (lead >= 0xe0 && lead <= 0xef) { length = 3; value = lead & 0x0f; }
    else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; value = lead & 0x07; }
    else return 0;
    if (length > left)
        return 0;
    for (size_t i = 1; i < length; i++) {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[i] & 0x3f);
    }
    static const uint32_t SMALLEST[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < SMALLEST[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return length;
}

// The bytes of the character that is not UTF-8 at bytes[0..left): the lead
// byte and the continuation bytes that follow it, as the library takes them.
static size_t bad_character_span(const unsigned char *bytes, size_t left)
{
    size_t span = 1;
    while (span < left && span < 8 && (bytes[span] & 0xc0) == 0x80)
        span++;
    return span;
}

bool check_config_text(const unsigned char *bytes, size_t size, std::string &why)
{
    int line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < size;) {
        unsigned char c = bytes[i];
        std::string where = "line " + std::to_string(line);
        if (c == '\n' || c == '\r') {
            if (i - line_start >= LIBRARY_LINE_BUFFER) {
                why = where + " is " + std::to_string(i - line_start) + " bytes long, more than the library's " +
                      std::to_string(LIBRARY_LINE_BUFFER - 1) + "-byte line buffer holds";
                return false;
            }
            // CR LF and LF CR end one line, as the library reads them.
            if (i + 1 < size && (bytes[i + 1] == '\n' || bytes[i + 1] == '\r') && bytes[i + 1] != c)
                i++;
            i++;
            line++;
            line_start = i;
            continue;
        }
        if (c == 0) {
            why = where + " holds a NUL byte, where the library would cut the line short";
            return false;
        }
        if ((c < 0x20 && c != '\t' && c != '\v' && c != '\f') || c == 0x7f) {
            why = where + " holds the control byte " + hex_bytes(&c, 1) +
                  ", which the library would take into a name or a value";
            return false;
        }
        if (c >= 0x80) {
            size_t length = utf8_character(bytes + i, size - i);
            if (length == 0) {
                size_t span = bad_character_span(bytes + i, size - i);
                why = where + " holds bytes that are not UTF-8 text (" + hex_bytes(bytes + i, span) + ")";
                if (c == 0xfd && span == 6)
                    why += ": a character the library's reader never finishes (it would hang the game)";
                else
                    why += ", which the library's reader, taking the file as UTF-8, misreads";
                return false;
            }
            i += length;
            continue;
        }
        i++;
    }
    if (size - line_start >= LIBRARY_LINE_BUFFER) {
        why = "line " + std::to_string(line) + " is " + std::to_string(size - line_start) +
              " bytes long, more than the library's " + std::to_string(LIBRARY_LINE_BUFFER - 1) +
              "-byte line buffer holds";
        return false;
    }
    return true;
}

// The folder of the executable, symbolic links resolved, with its slash.
static std::string executable_folder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    path[length] = 0;
    std::string folder = path;
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : folder.substr(0, slash + 1);
}

// With a slash between them, as the library joins a folder and a name.
static std::string join(const std::string &folder, const char *name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::vector<std::string> library_config_candidates()
{
    std::vector<std::string> paths;
    std::string here = executable_folder();
    if (!here.empty())
        paths.push_back(here + "allegro.cfg");
    if (const char *allegro = getenv("ALLEGRO"))
        paths.push_back(join(allegro, "allegro.cfg"));
    if (const char *home = getenv("HOME")) {
        paths.push_back(join(home, "allegro.cfg"));
        paths.push_back(join(home, ".allegrorc"));
    }
    paths.push_back("/etc/allegro.cfg");
    paths.push_back("/etc/allegrorc");
    return paths;
}

std::string library_config_file()
{
    for (const std::string &path : library_config_candidates()) {
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return path;
    }
    return "";
}

// Reads a regular file whole into bytes; false when it is not one or
// cannot be read (the library then reads nothing of it either).
static bool read_small_file(const std::string &path, std::vector<unsigned char> &bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MAX_CONFIG_BYTES) {
        close(fd);
        return false;
    }
    bytes.resize((size_t)info.st_size);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    bytes.resize(done);
    close(fd);
    return true;
}

// Leading and trailing spaces off, as the library trims names and values.
static std::string trimmed(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\v\f");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\v\f");
    return text.substr(first, last - first + 1);
}

static std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

std::string config_value(const std::string &text, const std::string &section, const std::string &name)
{
    std::string wanted_section = "[" + lower(section) + "]";
    std::string current;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        size_t name_end = line.find_first_of(" \t=#");
        std::string key = lower(line.substr(0, name_end));
        if (key[0] == '[') {
            current = key;
            continue;
        }
        if (current != wanted_section || key != lower(name) || name_end == std::string::npos)
            continue;
        std::string rest = line.substr(name_end);
        size_t value_start = rest.find_first_not_of(" \t\v\f=");
        return value_start == std::string::npos ? "" : trimmed(rest.substr(value_start));
    }
    return "";
}

// The library's file of translated texts for a [system] language, found
// the way the library finds it: "en" becomes entext.cfg, looked for beside
// the executable, in $ALLEGRO, as ~/entext.cfg or ~/.entextrc, and in /etc.
static std::string language_file(const std::string &language)
{
    std::string name = lower(language);
    if (name.find('/') != std::string::npos)
        return name;
    std::string stem = name.size() >= 4 && name.compare(name.size() - 4, 4, "text") == 0 ? name : name + "text";
    std::string file = name.find('.') != std::string::npos ? name : stem + ".cfg";
    std::string rc = file.substr(0, file.find('.')) + "rc";
    std::vector<std::string> paths;
    std::string here = executable_folder();
    if (!here.empty())
        paths.push_back(here + file);
    if (const char *allegro = getenv("ALLEGRO"))
        paths.push_back(join(allegro, file.c_str()));
    if (const char *home = getenv("HOME")) {
        paths.push_back(join(home, file.c_str()));
        paths.push_back(join(home, ("." + rc).c_str()));
    }
    paths.push_back("/etc/" + file);
    paths.push_back("/etc/" + rc);
    for (const std::string &path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return path;
    }
    return "";
}

[[noreturn]] static void refuse(const std::string &path, const std::string &why)
{
    fprintf(stderr, "zentova: the library's configuration file %s cannot be read safely: %s; "
            "correct or remove it\n", path.c_str(), why.c_str());
    exit(1);
}

void check_library_configuration()
{
    std::string path = library_config_file();
    std::string why;
    std::vector<unsigned char> bytes;
    if (path.empty() || !read_small_file(path, bytes))
        return;
    if (!check_config_text(bytes.data(), bytes.size(), why))
        refuse(path, why);
    // The same reader then reads the texts of the language it names.
    std::string language = config_value(std::string(bytes.begin(), bytes.end()), "system", "language");
    if (language.empty())
        return;
    std::string texts = language_file(language);
    std::vector<unsigned char> text_bytes;
    if (texts.empty() || !read_small_file(texts, text_bytes))
        return;
    if (!check_config_text(text_bytes.data(), text_bytes.size(), why))
        refuse(texts, why + " (the texts of the language \"" + language + "\" that " + path + " names)");
}
