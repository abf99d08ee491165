// Reading data.dat into memory (unpacked when it is packed) and loading
// the checked bytes with the library's loader, from a copy nobody else
// can change.
#include "datafile/datafile_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const long MAX_DATAFILE_BYTES = 256L * 1024 * 1024;
static const size_t READ_BLOCK_BYTES = 65536;

// Reads the whole of an open file; false with the reason on a read error
// or when it is far too large.
static bool read_all(int fd, std::vector<unsigned char> &bytes, std::string &why)
{
    // On the heap: the game must start under a small stack limit too.
    std::vector<unsigned char> block(READ_BLOCK_BYTES);
    bytes.clear();
    for (;;) {
        ssize_t got = read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = std::string("cannot read it: ") + strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
        if ((long)bytes.size() > MAX_DATAFILE_BYTES) {
            why = "the file is far too large to be the game's data";
            return false;
        }
    }
}

// Reads a regular file once into memory. It is opened without blocking,
// so a pipe with no writer cannot stall the game, and anything that is not
// a regular file (a folder, a pipe, a device) is refused before a read.
static bool read_regular_file(const char *path, std::vector<unsigned char> &bytes, std::string &why)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open it: ") + strerror(errno);
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    if (!ok)
        why = std::string("cannot examine it: ") + strerror(errno);
    else if (S_ISDIR(info.st_mode)) {
        why = "it is a folder, not a file";
        ok = false;
    }
    else if (!S_ISREG(info.st_mode)) {
        why = "it is not a regular file (a pipe, a device or a socket)";
        ok = false;
    }
    if (ok)
        ok = read_all(fd, bytes, why);
    close(fd);
    return ok;
}

// A copy of some bytes that the library can open by name: a file without
// a name of its own, reached through /proc/self/fd, so that nobody can
// put another file in its place and no copy outlives the process.
struct memory_file {
    int fd;
    std::string path;
};

static void close_memory_file(memory_file &file)
{
    if (file.fd >= 0)
        close(file.fd);
    file.fd = -1;
}

// The folder for a temporary file: TMPDIR when it is a folder the game may
// write in, /tmp otherwise.
static std::vector<std::string> temporary_folders()
{
    std::vector<std::string> folders;
    const char *dir = getenv("TMPDIR");
    if (dir && dir[0] && access(dir, W_OK | X_OK) == 0)
        folders.push_back(dir);
    folders.push_back("/tmp");
    return folders;
}

// A file in folder that has no name: O_TMPFILE where the file system has
// it; otherwise a file made in a folder only this user can enter, its name
// removed through that folder's descriptor (so wherever another user moves
// the folder) before a byte is written. -1 with errno set when neither
// works.
static int open_unnamed_file(const std::string &folder)
{
    int fd;
#ifdef O_TMPFILE
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    std::string pattern = folder + "/zentova-XXXXXX";
    std::vector<char> private_folder(pattern.begin(), pattern.end());
    private_folder.push_back(0);
    if (!mkdtemp(private_folder.data()))
        return -1;
    int dir = open(private_folder.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    fd = -1;
    // In a folder others may write in, the new folder can be swapped for
    // theirs before it is opened: only one of this user's, closed to all
    // others, is used.
    if (dir >= 0 && fstat(dir, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0) {
        fd = openat(dir, "data", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            unlinkat(dir, "data", 0);
    }
    else {
        errno = EEXIST;
    }
    int saved = errno;
    if (dir >= 0)
        close(dir);
    rmdir(private_folder.data());
    errno = saved;
    return fd;
}

// Writes all the bytes; false with errno set on a write error (a full
// memory or disk, the file-size limit).
static bool write_all(int fd, const unsigned char *bytes, long size)
{
    for (long done = 0; done < size;) {
        ssize_t put = write(fd, bytes + done, (size_t)(size - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += put;
    }
    return true;
}

// The reason a copy could not be written, with what to do for the usual
// ones.
static std::string copy_failure(int error, long size)
{
    std::string text = "cannot make a private copy of the data for loading: " + std::string(strerror(error));
    if (error == EFBIG)
        text += " (the file-size limit, ulimit -f, is below the " + std::to_string(size) + " bytes of the data)";
    else if (error == ENOSPC || error == ENOMEM)
        text += " (" + std::to_string(size) + " bytes are needed)";
    return text;
}

// Gives bytes a name the library can open: a sealed memory file; where the
// system lacks that, an unnamed temporary file. Both are reached through
// /proc/self/fd, so nobody can change them between the check and the load.
static bool open_memory_file(const unsigned char *bytes, long size, memory_file &file, std::string &why)
{
    std::vector<std::string> folders = temporary_folders();
    int error = ENOSYS;
    // Source 0 is the memory file, then the temporary folders in order; a
    // full or unusable one passes on to the next.
    for (size_t source = 0; source <= folders.size(); source++) {
        bool sealable = source == 0;
        file.fd = -1;
        if (source == 0) {
#ifdef MFD_ALLOW_SEALING
            file.fd = memfd_create("zentova-data", MFD_CLOEXEC | MFD_ALLOW_SEALING);
#endif
        }
        else {
            file.fd = open_unnamed_file(folders[source - 1]);
        }
        if (file.fd < 0) {
            if (source > 0)
                error = errno;
            continue;
        }
        file.path = "/proc/self/fd/" + std::to_string(file.fd);
        if (access(file.path.c_str(), R_OK) != 0) {
            close_memory_file(file);
            why = "cannot make a private copy of the data for loading: /proc/self/fd cannot be reached "
                  "(is /proc mounted?)";
            return false;
        }
        if (!write_all(file.fd, bytes, size)) {
            error = errno;
            close_memory_file(file);
            continue;
        }
#ifdef F_ADD_SEALS
        if (sealable)
            fcntl(file.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
#endif
        (void)sealable;
        return true;
    }
    why = copy_failure(error, size);
    return false;
}

// Turns a packed file (the library's compressed form) into the unpacked
// datafile it holds, read through the library's own unpacking reader.
static bool unpack_datafile(std::vector<unsigned char> &bytes, std::string &why)
{
    memory_file file;
    if (!open_memory_file(bytes.data(), (long)bytes.size(), file, why))
        return false;
    PACKFILE *f = pack_fopen(file.path.c_str(), F_READ_PACKED);
    if (!f) {
        close_memory_file(file);
        why = "the packed file cannot be opened for unpacking";
        return false;
    }
    std::vector<unsigned char> image = { 's', 'l', 'h', '.' };
    std::vector<unsigned char> block(READ_BLOCK_BYTES);
    bool too_large = false;
    for (;;) {
        long got = pack_fread(block.data(), (long)block.size(), f);
        if (got > 0)
            image.insert(image.end(), block.begin(), block.begin() + got);
        if ((long)image.size() > MAX_DATAFILE_BYTES) {
            too_large = true;
            break;
        }
        if (got < (long)block.size())
            break;
    }
    bool read_error = pack_ferror(f) != 0;
    pack_fclose(f);
    close_memory_file(file);
    if (too_large) {
        why = "the packed file unpacks to far more than the game's data";
        return false;
    }
    if (read_error) {
        why = "the packed file cannot be unpacked";
        return false;
    }
    bytes.swap(image);
    return true;
}

bool read_datafile(const char *path, std::vector<unsigned char> &image, std::string &why)
{
    if (!read_regular_file(path, image, why))
        return false;
    if (image.size() >= 4 && image[0] == 's' && image[1] == 'l' && image[2] == 'h' && image[3] == '!') {
        if (!unpack_datafile(image, why))
            return false;
        if (!check_datafile_bytes(image.data(), (long)image.size(), why)) {
            why = "once unpacked, " + why;
            return false;
        }
        return true;
    }
    return check_datafile_bytes(image.data(), (long)image.size(), why);
}

bool check_datafile_file(const char *path, std::string &why)
{
    std::vector<unsigned char> image;
    return read_datafile(path, image, why);
}

DATAFILE *load_datafile_image(const std::vector<unsigned char> &image, std::string &why)
{
    memory_file file;
    if (!open_memory_file(image.data(), (long)image.size(), file, why))
        return nullptr;
    DATAFILE *data = load_datafile(file.path.c_str());
    close_memory_file(file);
    if (!data)
        why = "the library could not load it";
    return data;
}
