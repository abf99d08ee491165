// The game's data: every object of data.dat, made and written in the
// order of the object table.
#pragma once

// Builds every object of the game's data and writes dir/data.dat,
// dir/game.mid and dir/menu.mid; 0 on success. Needs the library installed
// (install_allegro) and an 8-bit colour depth.
int write_game_data(const char *dir);
