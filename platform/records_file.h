// The records file on disk: $XDG_DATA_HOME/zentova/records (or
// ~/.local/share/zentova/records), replaced whole under a lock.
#pragma once

#include "common/records.h"

// The records file's path, from the environment: false, with the reason in
// why, when there is none (no XDG_DATA_HOME that is absolute, and no
// absolute HOME).
bool records_file_path(char *path, int size, char *why, int why_size);

// Reads the table for showing: what can be read of it (nothing when there
// is no file). Changes nothing on disk.
void read_records(records_table &table);

// Stores one game: under the lock, reads the table again, keeps a damaged
// file aside whole (one line on stderr), puts the game at its rank and
// replaces the file atomically. Leaves in table what the file now holds,
// or what could be read when it could not be written. Returns the game's
// row, or -1 when it makes none; *stored is false (and stderr says why)
// when the table could not be written.
int store_record(records_table &table, int points, int balls, int level, const char *name,
                 bool *stored);
