// The library's configuration file, checked before the library reads it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// True when the library's configuration reader can take the text: UTF-8
// of at most four bytes a character, no NUL or control byte but tabs,
// no line over 255 bytes. Otherwise false, with the line and the reason.
bool check_config_text(const unsigned char *bytes, size_t size, std::string &why);

// The places the library looks for its configuration, in its order.
std::vector<std::string> library_config_candidates();

// The first of them that exists (the only one the library reads), or "".
std::string library_config_file();

// Checks that file as the library would read it (a regular file only).
bool check_config_file(const std::string &path, std::string &why);

// Before the library starts: a configuration file it cannot parse ends
// the program with one line naming the file and the reason.
void check_library_configuration();
