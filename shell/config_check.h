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

// The value of name in section of a configuration text, read as the
// library reads it (names case-blind); "" when there is none.
std::string config_value(const std::string &text, const std::string &section, const std::string &name);

// Before the library starts: a configuration file it cannot parse, or the
// file of translated texts of the language it names, ends the program
// with one line naming the file and the reason.
void check_library_configuration();
