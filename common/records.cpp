/*
 * Turns the text of the records file into a sorted table and back, and adds finished games to it.
 * Parsing checks each line field by field and sends the good ones through the same placement step
 * that a new game uses, so rows stay in descending points whatever the order of the file. Counts
 * and names of a new game are clamped or filtered to the limits that parsing enforces when the
 * text is read back.
 */
#include "common/records.h"

#include <cstdio>
#include <cstring>

const char *RECORD_DEFAULT_NAME = "JOGADOR";

bool record_name_char(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

// A whole number of 1 to 9 digits between low and high, or -1.
static int parse_number(const char *p, size_t len, int low, int high)
{
    // Nine digits at most keep value inside a 32-bit int, so the loop cannot overflow.
    if (len == 0 || len > 9)
        return -1;
    int value = 0;
    for (size_t i = 0; i < len; i++) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value >= low && value <= high ? value : -1;
}

static bool parse_date(const char *p, size_t len, char *out)
{
    // The length is tested first, so p[4] and p[7] are read only when the field has them.
    if (len != RECORD_DATE_LEN || p[4] != '-' || p[7] != '-')
        return false;
    int year = parse_number(p, 4, 1970, 9999);
    int month = parse_number(p + 5, 2, 1, 12);
    int day = parse_number(p + 8, 2, 1, 31);
    if (year < 0 || month < 0 || day < 0)
        return false;
    std::memcpy(out, p, RECORD_DATE_LEN);
    out[RECORD_DATE_LEN] = 0;
    return true;
}

static bool parse_name(const char *p, size_t len, char *out)
{
    if (len == 0 || len > RECORD_NAME_MAX)
        return false;
    bool letters = false;
    for (size_t i = 0; i < len; i++) {
        if (!record_name_char((unsigned char)p[i]))
            return false;
        // Despite its name, the flag is set by digits too; only a name of nothing but spaces
        // leaves it false.
        letters = letters || p[i] != ' ';
    }
    std::memcpy(out, p, len);
    out[len] = 0;
    return letters;
}

// One line (without its newline) as a record: five fields split by tabs.
static bool parse_line(const char *p, size_t len, record &r)
{
    if (len > RECORD_LINE_MAX)
        return false;
    const char *field[5];
    size_t field_len[5];
    size_t start = 0;
    int n = 0;
    // Runs one step past the last character so that the end of the line closes the fifth field; i
    // == len is tested first, so p[len] is not read.
    for (size_t i = 0; i <= len; i++)
        if (i == len || p[i] == '\t') {
            if (n == 5)
                return false;
            field[n] = p + start;
            field_len[n] = i - start;
            n++;
            start = i + 1;
        }
    if (n != 5)
        return false;
    r.points = parse_number(field[0], field_len[0], 1, RECORD_POINTS_MAX);
    r.balls = parse_number(field[1], field_len[1], 0, RECORD_BALLS_MAX);
    r.level = parse_number(field[2], field_len[2], 1, RECORD_LEVEL_MAX);
    return r.points > 0 && r.balls >= 0 && r.level > 0 && parse_date(field[3], field_len[3], r.date)
           && parse_name(field[4], field_len[4], r.name);
}

int record_rank(const records_table &table, int points)
{
    if (points <= 0)
        return -1;
    int row = 0;
    // Equal points are passed over: with rows of 500, 300 and 300, a new 300 gets row 3.
    while (row < table.count && table.rows[row].points >= points)
        row++;
    return row < RECORDS_MAX ? row : -1;
}

// Puts r at its rank; the tenth row falls out of a full table.
static int place_record(records_table &table, const record &r)
{
    int row = record_rank(table, r.points);
    if (row < 0)
        return -1;
    // With four rows, last is the free slot 4; with ten it is 9, whose record is overwritten.
    // Copying from the bottom up moves each row before its slot is reused.
    int last = table.count < RECORDS_MAX ? table.count : RECORDS_MAX - 1;
    for (int i = last; i > row; i--)
        table.rows[i] = table.rows[i - 1];
    table.rows[row] = r;
    if (table.count < RECORDS_MAX)
        table.count++;
    return row;
}

int parse_records(const char *text, size_t len, records_table &table)
{
    table.count = 0;
    int bad = 0, good = 0;
    size_t start = 0;
    while (start < len) {
        const char *nl = (const char *)std::memchr(text + start, '\n', len - start);
        size_t end = nl ? (size_t)(nl - text) : len;
        record r;
        if (nl && parse_line(text + start, end - start, r)) {
            good++;
            place_record(table, r);
        } else {
            bad++;
        }
        // Without a newline end equals len, so start passes len and the loop ends.
        start = end + 1;
    }
    // Twelve good lines add 2 here: whichever records ranked below the tenth, not necessarily the
    // last ones in the file.
    if (good > RECORDS_MAX)
        bad += good - RECORDS_MAX;
    return bad;
}

size_t format_records(const records_table &table, char *out, size_t size)
{
    size_t used = 0;
    for (int i = 0; i < table.count; i++) {
        const record &r = table.rows[i];
        int n = std::snprintf(out + used, size - used, "%d\t%d\t%d\t%s\t%s\n", r.points, r.balls, r.level,
                              r.date, r.name);
        // snprintf returns the length it needed, so a result equal to the space left already means
        // a cut line.
        if (n < 0 || (size_t)n >= size - used)
            return 0;
        used += (size_t)n;
    }
    if (used < size)
        out[used] = 0;
    return used;
}

int insert_record(records_table &table, int points, int balls, int level, const char *date,
                  const char *name)
{
    record r;
    r.points = points;
    r.balls = balls < 0 ? 0 : balls > RECORD_BALLS_MAX ? RECORD_BALLS_MAX : balls;
    r.level = level < 1 ? 1 : level > RECORD_LEVEL_MAX ? RECORD_LEVEL_MAX : level;
    if (points > RECORD_POINTS_MAX)
        r.points = RECORD_POINTS_MAX;
    // The date must already be YYYY-MM-DD, because parse_date refuses other forms on reading.
    std::snprintf(r.date, sizeof r.date, "%.10s", date);
    int len = 0;
    bool letters = false;
    // Skipped characters take no room: "A-B" becomes "AB". Dropping tabs and newlines also keeps
    // the record to five fields on one line.
    for (const char *p = name; *p && len < RECORD_NAME_MAX; p++)
        if (record_name_char((unsigned char)*p)) {
            r.name[len++] = *p;
            letters = letters || *p != ' ';
        }
    r.name[len] = 0;
    if (!letters)
        std::snprintf(r.name, sizeof r.name, "%s", RECORD_DEFAULT_NAME);
    return place_record(table, r);
}
