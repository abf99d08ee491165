// Checks of data.dat before and after the library loads it.
//
// The library's loader trusts every size it reads and crashes on most
// damaged files, so the file's structure is walked here first; after
// loading, the objects the game reads are checked for their kinds and sizes.
#pragma once

#include <allegro.h>
#include <string>

// Walks an unpacked datafile held in memory: magic numbers, the object
// count, every property and object chunk, and the inner sizes of every
// object kind the library's loader reads field by field. Returns true when
// load_datafile can read it safely; otherwise false, with the reason in why.
bool check_datafile_bytes(const unsigned char *bytes, long size, std::string &why);

// Reads the file at path and checks it as above. A missing or unreadable
// file fails with its reason.
bool check_datafile_file(const char *path, std::string &why);

// Checks the loaded game data: an object of the right kind at every index
// the game reads, 20 x 20 balls and tile, a 640 x 480 intro picture, 8-bit
// pictures and a full palette.
bool check_game_data(const DATAFILE *data, std::string &why);
