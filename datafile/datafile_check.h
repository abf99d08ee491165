// Checks of data.dat before and after the library loads it.
//
// The library's loader trusts every size it reads and crashes on most
// damaged files, so the file is read once into memory, unpacked when it is
// packed, and its structure walked there; the library then loads exactly
// those bytes. After loading, the objects the game reads are checked for
// their kinds and for what the game's use of them needs.
#pragma once

#include <allegro.h>
#include <string>
#include <vector>

// Walks an unpacked datafile held in memory: magic numbers, the object
// count, every property and object chunk, and the inner sizes of every
// object kind the library's loader reads field by field. Returns true when
// load_datafile can read it safely; otherwise false, with the reason in why.
bool check_datafile_bytes(const unsigned char *bytes, long size, std::string &why);

// Reads the regular file at path once (never a folder, pipe or device),
// unpacks it through the library's reader when it is packed, and checks
// the unpacked image as above; image holds it on success.
bool read_datafile(const char *path, std::vector<unsigned char> &image, std::string &why);

// read_datafile without keeping the image.
bool check_datafile_file(const char *path, std::string &why);

// Loads a checked image with the library's loader, from a private copy in
// memory that nothing else can change; null with the reason on failure.
DATAFILE *load_datafile_image(const std::vector<unsigned char> &image, std::string &why);

// Checks the loaded game data: an object of the right kind at every index
// the game reads, non-empty 8-bit pictures, a full palette, and game music
// that takes some time (it is played in a loop).
bool check_game_data(const DATAFILE *data, std::string &why);
