// The records file: found through the XDG rules, read with a size cap,
// replaced by rename under an flock, never losing the bytes of a damaged
// file. Every failure is told on stderr and the game plays on.
#include "platform/records_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum {
    PATH_SIZE = 4096,
    READ_CAP = 1024 * 1024,     // far more than ten lines; the rest is damage
    LOCK_TRIES = 300,           // 10 ms apart: a game that holds the lock
    LOCK_TRY_MS = 10,           // longer than 3 s is stuck, not writing
    TEXT_SIZE = RECORDS_MAX * (RECORD_LINE_MAX + 2)
};

static const char *TEMP_PREFIX = ".records.tmp-";

bool records_file_path(char *path, int size, char *why, int why_size)
{
    const char *data_home = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    int n;
    if (data_home && data_home[0] == '/')
        n = snprintf(path, size, "%s/zentova/records", data_home);
    else if (home && home[0] == '/')
        n = snprintf(path, size, "%s/.local/share/zentova/records", home);
    else {
        snprintf(why, why_size, "neither XDG_DATA_HOME nor HOME is an absolute path");
        return false;
    }
    if (n < 0 || n >= size) {
        snprintf(why, why_size, "the path of the records file is too long");
        return false;
    }
    return true;
}

// The folder part of path, in folder.
static void folder_of(const char *path, char *folder, int size)
{
    snprintf(folder, size, "%s", path);
    char *slash = strrchr(folder, '/');
    if (slash && slash != folder)
        *slash = 0;
}

// What reading the file found.
enum {
    READ_NONE,          // no file: an empty table
    READ_WHOLE,         // every line a record
    READ_DAMAGED,       // a file (or a folder, a FIFO ...) that is not a table
    READ_FAILED         // could not be read at all; why says why
};

static int read_table(const char *path, records_table &table, char *why, int why_size)
{
    table.count = 0;
    // Not blocking: a FIFO in the file's place must not hold the game.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return READ_NONE;
        snprintf(why, why_size, "cannot read %s: %s", path, strerror(errno));
        return READ_FAILED;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return READ_DAMAGED;
    }
    static char text[READ_CAP + 1];
    size_t len = 0;
    while (len < sizeof text) {
        ssize_t got = read(fd, text + len, sizeof text - len);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            snprintf(why, why_size, "cannot read %s: %s", path, strerror(errno));
            close(fd);
            return READ_FAILED;
        }
        if (got == 0)
            break;
        len += (size_t)got;
    }
    close(fd);
    bool too_long = len > READ_CAP;
    if (too_long)
        len = READ_CAP;
    int bad = parse_records(text, len, table);
    return bad || too_long ? READ_DAMAGED : READ_WHOLE;
}

void read_records(records_table &table)
{
    char path[PATH_SIZE], why[PATH_SIZE + 200];
    if (!records_file_path(path, sizeof path, why, sizeof why)) {
        table.count = 0;
        return;
    }
    if (read_table(path, table, why, sizeof why) == READ_FAILED)
        fprintf(stderr, "zentova: records: %s\n", why);
}

// Creates every missing folder of path (which names a folder).
static int make_folders(const char *path)
{
    char part[PATH_SIZE];
    snprintf(part, sizeof part, "%s", path);
    for (char *p = part + 1;; p++) {
        if (*p == '/' || *p == 0) {
            char c = *p;
            *p = 0;
            if (mkdir(part, 0755) != 0 && errno != EEXIST)
                return -1;
            *p = c;
            if (c == 0)
                break;
        }
    }
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

// Takes the lock file beside the table; -1 with errno when it cannot.
static int take_lock(const char *folder)
{
    char lock_path[PATH_SIZE + 16];
    snprintf(lock_path, sizeof lock_path, "%s/records.lock", folder);
    int fd = open(lock_path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    for (int i = 0; i < LOCK_TRIES; i++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        struct timespec pause = { 0, LOCK_TRY_MS * 1000000L };
        nanosleep(&pause, nullptr);
    }
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

// Moves the damaged file (whatever it is) aside as records.damaged-
// YYYYMMDD-HHMMSS, with -2, -3 ... when that name is taken; never over
// another file. Returns 0 and its new path, or -1 with errno.
static int keep_aside(const char *path, char *kept, int size)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n < 100; n++) {
        if (n == 1)
            snprintf(kept, size, "%s.damaged-%s", path, stamp);
        else
            snprintf(kept, size, "%s.damaged-%s-%d", path, stamp, n);
        if (renameat2(AT_FDCWD, path, AT_FDCWD, kept, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Temporary files left by a game that was killed while writing: only a
// game holding the lock writes them, so under the lock they are stale.
static void remove_stale_temps(const char *folder)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir))
        if (strncmp(entry->d_name, TEMP_PREFIX, strlen(TEMP_PREFIX)) == 0)
            unlinkat(dirfd(dir), entry->d_name, 0);
    closedir(dir);
}

static bool write_all(int fd, const char *text, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        text += n;
        len -= (size_t)n;
    }
    return true;
}

// Replaces path with text: a temporary file in the same folder, synced,
// renamed over it, the folder synced. A kill at any moment leaves the old
// file or the new one. Returns false with why.
static bool replace_file(const char *folder, const char *path, const char *text, size_t len, char *why,
                         int why_size)
{
    char temp[PATH_SIZE + 32];
    snprintf(temp, sizeof temp, "%s/%sXXXXXX", folder, TEMP_PREFIX);
    int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0) {
        snprintf(why, why_size, "cannot write in %s: %s", folder, strerror(errno));
        return false;
    }
    // A file-size limit makes a failed write, not the end of the game.
    sigset_t xfsz, old_mask;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &xfsz, &old_mask);
    bool ok = fchmod(fd, 0644) == 0 && write_all(fd, text, len) && fsync(fd) == 0;
    int saved = errno;
    struct timespec no_wait = { 0, 0 };
    while (sigtimedwait(&xfsz, nullptr, &no_wait) == SIGXFSZ) {
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp);
        snprintf(why, why_size, "cannot write %s: %s", temp, strerror(saved));
        return false;
    }
    if (rename(temp, path) != 0) {
        saved = errno;
        unlink(temp);
        snprintf(why, why_size, "cannot replace %s: %s", path, strerror(saved));
        return false;
    }
    int dir_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return true;
}

// Today as YYYY-MM-DD, local time.
static void today(char *date, int size)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(date, size, "%Y-%m-%d", &local);
}

int store_record(records_table &table, int points, int balls, int level, const char *name,
                 bool *stored)
{
    char path[PATH_SIZE], folder[PATH_SIZE], why[2 * PATH_SIZE + 200], date[16];
    *stored = false;
    today(date, sizeof date);
    if (!records_file_path(path, sizeof path, why, sizeof why)) {
        table.count = 0;
        fprintf(stderr, "zentova: record not stored: %s\n", why);
        return insert_record(table, points, balls, level, date, name);
    }
    folder_of(path, folder, sizeof folder);
    int lock_fd = -1;
    why[0] = 0;
    if (make_folders(folder) != 0)
        snprintf(why, sizeof why, "cannot create the folder %s: %s", folder, strerror(errno));
    else if ((lock_fd = take_lock(folder)) < 0)
        snprintf(why, sizeof why, "cannot lock %s/records.lock: %s", folder, strerror(errno));

    // The table as it is now, inside the lock: another game may just have
    // written its own score.
    char read_why[PATH_SIZE + 200] = "";
    int found = read_table(path, table, read_why, sizeof read_why);
    int row = insert_record(table, points, balls, level, date, name);
    if (lock_fd < 0 || found == READ_FAILED) {
        fprintf(stderr, "zentova: record not stored: %s\n", lock_fd < 0 ? why : read_why);
        if (lock_fd >= 0)
            close(lock_fd);
        return row;
    }
    if (found == READ_DAMAGED) {
        char kept[PATH_SIZE + 64];
        if (keep_aside(path, kept, sizeof kept) != 0) {
            fprintf(stderr, "zentova: record not stored: the records file %s is damaged and cannot be kept aside: %s\n",
                    path, strerror(errno));
            close(lock_fd);
            return row;
        }
        fprintf(stderr, "zentova: the records file was damaged: kept whole as %s, its %d readable records kept\n",
                kept, table.count - (row >= 0 ? 1 : 0));
    }
    remove_stale_temps(folder);
    // A damaged file was moved aside: its readable records are written
    // back even when this game makes no row.
    if (row >= 0 || found == READ_DAMAGED) {
        char text[TEXT_SIZE];
        size_t len = format_records(table, text, sizeof text);
        if (replace_file(folder, path, text, len, why, sizeof why))
            *stored = true;
        else
            fprintf(stderr, "zentova: record not stored: %s\n", why);
    } else {
        *stored = true;     // nothing to store: better games filled the table
    }
    close(lock_fd);
    return row;
}
