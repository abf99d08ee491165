// The records table: the ten best games, best first, as the records file
// holds them, one a line: points, balls, level, date, name, by tabs.
#pragma once

#include <cstddef>

enum {
    RECORDS_MAX = 10,
    RECORD_NAME_MAX = 12,       // characters of a name
    RECORD_DATE_LEN = 10,       // YYYY-MM-DD
    RECORD_LINE_MAX = 80,       // longer lines are damage, not records
    RECORD_POINTS_MAX = 999999999,
    RECORD_BALLS_MAX = 999999999,
    RECORD_LEVEL_MAX = 99999
};

// The name stored for an empty one.
extern const char *RECORD_DEFAULT_NAME;

struct record {
    int points;
    int balls;
    int level;
    char date[RECORD_DATE_LEN + 1];
    char name[RECORD_NAME_MAX + 1];
};

struct records_table {
    int count;
    record rows[RECORDS_MAX];
};

// Whether c may be part of a name: letters, digits and space.
bool record_name_char(int c);

// The table in text (len bytes, not zero-terminated): every line that is a
// record is kept, best first, ties in the order of the file, at most ten.
// Returns the number of lines that were not records (a last line without
// its newline, and lines beyond the tenth, count as such).
int parse_records(const char *text, size_t len, records_table &table);

// The table as the file holds it; returns its length, or 0 when out does
// not have room for it (size bytes; 1024 always do).
size_t format_records(const records_table &table, char *out, size_t size);

// The row a game of these points would take, or -1 when it makes no row:
// no points, or not more than the tenth's.
int record_rank(const records_table &table, int points);

// Puts the game into the table at its rank, after every record of as many
// points (the older stays first); the tenth falls out. An empty name (or
// one of spaces only) becomes RECORD_DEFAULT_NAME; characters that may not
// be in a name, and any past the twelfth, are left out. Returns the row,
// or -1 when the game makes none.
int insert_record(records_table &table, int points, int balls, int level, const char *date,
                  const char *name);
