// The structure walk of data.dat before loading and the kind check after.
//
// Layout of an unpacked datafile (all numbers big-endian):
//   "slh." "ALL." count, then count objects; each object is any number of
//   properties ("prop" id size bytes) followed by: kind, size in the file,
//   unpacked size (negative: compressed), then size bytes of contents.
// A nested "FILE" object holds a count and an object list of its own.
#include "shell/datafile_check.h"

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

#include "common/data_index.h"

static const long MAX_DATAFILE_BYTES = 256L * 1024 * 1024;
static const int MAX_NESTING = 8;
static const size_t READ_BLOCK_BYTES = 65536;
static const int64_t MAX_FONT_GLYPHS = 0x110000;
// The library keeps a glyph's width and height in 16-bit signed numbers.
static const int MAX_GLYPH_SIZE = 32767;

// A cursor over one chunk of the file: bytes[pos..end) are left to read.
struct datafile_reader {
    const unsigned char *bytes;
    long pos;
    long end;
};

static long bytes_left(const datafile_reader &r)
{
    return r.end - r.pos;
}

static uint32_t read_u32(datafile_reader &r)
{
    const unsigned char *p = r.bytes + r.pos;
    r.pos += 4;
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static int read_u16(datafile_reader &r)
{
    const unsigned char *p = r.bytes + r.pos;
    r.pos += 2;
    return (p[0] << 8) | p[1];
}

static int read_s16(datafile_reader &r)
{
    return (int16_t)(uint16_t)read_u16(r);
}

static int read_u8(datafile_reader &r)
{
    return r.bytes[r.pos++];
}

// The four letters of an object kind, for messages ("BMP ", "MIDI").
static std::string kind_name(uint32_t kind)
{
    std::string name = "\"";
    for (int shift = 24; shift >= 0; shift -= 8) {
        int c = (kind >> shift) & 0xff;
        name += (c >= 32 && c < 127) ? (char)c : '?';
    }
    return name + "\"";
}

// Sets the failure text for the object named where and returns false.
static bool fail(std::string &why, const std::string &where, const std::string &what)
{
    why = where + ": " + what;
    return false;
}

// True when at least n bytes are left in the chunk; otherwise the failure.
static bool need(const datafile_reader &r, int64_t n, std::string &why,
                 const std::string &where, const char *what)
{
    if (n <= bytes_left(r))
        return true;
    return fail(why, where, std::string(what) + " is cut short (needs " + std::to_string(n) +
                " bytes, " + std::to_string(bytes_left(r)) + " left)");
}

// Bytes per pixel of a stored bitmap of the given depth, or 0 for a depth
// the library cannot read.
static int stored_pixel_bytes(int bits)
{
    switch (bits) {
    case 8: return 1;
    case 15: case 16: return 2;
    case 24: case 32: return 3;
    case -32: return 4;
    default: return 0;
    }
}

// Checks the contents of a bitmap-like object: depth, width, height and
// exactly the pixel bytes they call for.
static bool check_bitmap_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 6, why, where, "bitmap header"))
        return false;
    int bits = read_s16(r);
    int w = read_u16(r);
    int h = read_u16(r);
    int pixel_bytes = stored_pixel_bytes(bits);
    if (pixel_bytes == 0)
        return fail(why, where, "bitmap has an unknown colour depth " + std::to_string(bits));
    int64_t data = (int64_t)w * h * pixel_bytes;
    if (data != bytes_left(r))
        return fail(why, where, "bitmap of " + std::to_string(w) + "x" + std::to_string(h) +
                    " needs " + std::to_string(data) + " pixel bytes but its chunk holds " +
                    std::to_string(bytes_left(r)));
    r.pos = r.end;
    return true;
}

// Checks an RLE sprite: only 8-bit ones are read as a plain block.
static bool check_rle_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 10, why, where, "RLE sprite header"))
        return false;
    int bits = read_s16(r);
    read_u16(r);
    read_u16(r);
    uint32_t size = read_u32(r);
    if (bits != 8)
        return fail(why, where, "RLE sprite of depth " + std::to_string(bits) + " is not supported");
    if ((int64_t)size != bytes_left(r))
        return fail(why, where, "RLE sprite size disagrees with its chunk");
    r.pos = r.end;
    return true;
}

// Checks a font in the library's current format: ranges of glyphs, each
// glyph a width, a height and its pixel bytes.
static bool check_font_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 4, why, where, "font header"))
        return false;
    int old_size = read_s16(r);
    if (old_size != 0)
        return fail(why, where, "font is in an old format (size " + std::to_string(old_size) + ")");
    int ranges = read_u16(r);
    if (ranges == 0)
        return fail(why, where, "font has no character ranges");
    int font_depth = 0;
    for (int range = 0; range < ranges; range++) {
        if (!need(r, 9, why, where, "font range header"))
            return false;
        int depth = read_u8(r);
        int64_t first = (int32_t)read_u32(r);
        int64_t last = (int32_t)read_u32(r);
        int64_t glyphs = last + 1 - first;
        if (first < 0 || glyphs < 1 || glyphs > MAX_FONT_GLYPHS)
            return fail(why, where, "font range " + std::to_string(range) + " has a bad character span");
        bool mono = depth == 1 || depth == 255;
        if (mono)
            depth = 1;
        if (depth == 0)
            depth = 8;
        // The library gives a whole font the drawing code of its last
        // range, so a font that mixes kinds draws one kind as the other.
        if (range == 0)
            font_depth = depth;
        if (depth != font_depth)
            return fail(why, where, "font mixes ranges of depth " + std::to_string(font_depth) + " and " +
                        std::to_string(depth) + " (a font's ranges must all be of one kind)");
        int pixel_bytes = mono ? 0 : stored_pixel_bytes(depth);
        if (!mono && pixel_bytes == 0)
            return fail(why, where, "font range " + std::to_string(range) + " has an unknown depth " +
                        std::to_string(depth));
        for (int64_t g = 0; g < glyphs; g++) {
            if (!need(r, 4, why, where, "font glyph header"))
                return false;
            int w = read_u16(r);
            int h = read_u16(r);
            if (w > MAX_GLYPH_SIZE || h > MAX_GLYPH_SIZE)
                return fail(why, where, "font glyph of " + std::to_string(w) + "x" + std::to_string(h) +
                            " is larger than a font can hold (" + std::to_string(MAX_GLYPH_SIZE) + ")");
            int64_t data = mono ? (int64_t)((w + 7) / 8) * h : (int64_t)w * h * pixel_bytes;
            if (!need(r, data, why, where, "font glyph"))
                return false;
            r.pos += (long)data;
        }
    }
    if (bytes_left(r) != 0)
        return fail(why, where, "font is followed by " + std::to_string(bytes_left(r)) + " stray bytes");
    return true;
}

// Checks a sample: depth 8 or 16, mono or stereo, and exactly its data.
static bool check_sample_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 8, why, where, "sample header"))
        return false;
    int bits = read_s16(r);
    read_u16(r);
    uint32_t length = read_u32(r);
    int channels = bits < 0 ? 2 : 1;
    if (bits < 0)
        bits = -bits;
    if (bits != 8 && bits != 16)
        return fail(why, where, "sample has an unknown depth " + std::to_string(bits));
    int64_t data = (int64_t)length * channels * (bits / 8);
    if (data != bytes_left(r))
        return fail(why, where, "sample of " + std::to_string(length) + " frames needs " +
                    std::to_string(data) + " bytes but its chunk holds " + std::to_string(bytes_left(r)));
    r.pos = r.end;
    return true;
}

// Reads a MIDI variable-length number of at most four bytes; false when
// it runs past the track or is longer.
static bool read_midi_number(datafile_reader &r, uint32_t &value)
{
    value = 0;
    for (int i = 0; i < 4; i++) {
        if (bytes_left(r) < 1)
            return false;
        int b = read_u8(r);
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Walks the events of one MIDI track as the library's player will: every
// event and its data inside the track, data bytes below 128, running
// status only after a channel message, and the end-of-track event as the
// very last thing. The player trusts all of this and reads past the track
// or indexes its note tables with the data bytes otherwise.
static bool check_midi_track(datafile_reader &t, std::string &why, const std::string &where)
{
    std::string what = "MIDI track";
    int running_status = 0;
    while (bytes_left(t) > 0) {
        uint32_t delta, length;
        if (!read_midi_number(t, delta) || bytes_left(t) < 1)
            return fail(why, where, what + " has a broken event time");
        int status = read_u8(t);
        if (status < 0x80) {
            if (!running_status)
                return fail(why, where, what + " has data without a status byte");
            t.pos--;
            status = running_status;
        }
        if (status < 0xf0) {
            running_status = status;
            int data_bytes = (status >> 4) == 0xc || (status >> 4) == 0xd ? 1 : 2;
            if (bytes_left(t) < data_bytes)
                return fail(why, where, what + " ends inside an event");
            for (int i = 0; i < data_bytes; i++)
                if (read_u8(t) >= 0x80)
                    return fail(why, where, what + " has a data byte above 127");
        }
        else if (status == 0xf0 || status == 0xf7) {
            if (!read_midi_number(t, length) || (int64_t)length > bytes_left(t))
                return fail(why, where, what + " has a broken system exclusive event");
            t.pos += (long)length;
        }
        else if (status == 0xff) {
            if (bytes_left(t) < 1)
                return fail(why, where, what + " ends inside a meta event");
            int type = read_u8(t);
            if (!read_midi_number(t, length) || (int64_t)length > bytes_left(t))
                return fail(why, where, what + " has a broken meta event");
            if (type == 0x51 && length < 3)
                return fail(why, where, what + " has a short tempo event");
            t.pos += (long)length;
            if (type == 0x2f) {
                if (bytes_left(t) != 0)
                    return fail(why, where, what + " goes on after its end-of-track event");
                return true;
            }
        }
        else {
            return fail(why, where, what + " has a system event that does not belong in a file");
        }
    }
    return fail(why, where, what + " has no end-of-track event");
}

// Checks a MIDI object: divisions, then 32 tracks each with its length
// and events.
static bool check_midi_contents(datafile_reader &r, std::string &why, const std::string &where)
{
    if (!need(r, 2, why, where, "MIDI header"))
        return false;
    if (read_u16(r) == 0)
        return fail(why, where, "MIDI data has no beat divisions");
    for (int track = 0; track < MIDI_TRACKS; track++) {
        if (!need(r, 4, why, where, "MIDI track length"))
            return false;
        int32_t length = (int32_t)read_u32(r);
        if (length < 0)
            return fail(why, where, "MIDI track " + std::to_string(track) + " has a negative length");
        if (!need(r, length, why, where, "MIDI track"))
            return false;
        datafile_reader events = { r.bytes, r.pos, r.pos + (long)length };
        if (length > 0 && !check_midi_track(events, why, where + " track " + std::to_string(track)))
            return false;
        r.pos += (long)length;
    }
    if (bytes_left(r) != 0)
        return fail(why, where, "MIDI data is followed by " + std::to_string(bytes_left(r)) + " stray bytes");
    return true;
}

static bool check_object_list(datafile_reader &r, int64_t count, int depth, std::string &why,
                              const std::string &prefix);

// Checks one object after its kind was read: the chunk sizes, then the
// contents as the library's loader for that kind will read them.
static bool check_object(datafile_reader &r, uint32_t kind, int depth, std::string &why,
                         const std::string &where)
{
    if ((int32_t)kind == DAT_END) {
        why = where + " has the end-of-list marker as its kind";
        return false;
    }
    if (!need(r, 8, why, where, "object header"))
        return false;
    // Sizes are unsigned here: a negative unpacked size marks a compressed
    // object, but 0x80000000 has no positive counterpart and is a size.
    uint32_t file_size = read_u32(r);
    uint32_t data_size = read_u32(r);
    if ((int32_t)data_size < 0 && data_size != 0x80000000u)
        return fail(why, where, kind_name(kind) + " object is compressed; the game reads only uncompressed data");
    if (file_size != data_size)
        return fail(why, where, kind_name(kind) + " object's two sizes disagree (" +
                    std::to_string(file_size) + " and " + std::to_string(data_size) + ")");
    if (!need(r, file_size, why, where, (kind_name(kind) + " object").c_str()))
        return false;

    datafile_reader chunk = { r.bytes, r.pos, r.pos + (long)file_size };
    r.pos += (long)file_size;

    switch (kind) {
    case DAT_FILE: {
        if (depth >= MAX_NESTING)
            return fail(why, where, "nested data files go too deep");
        if (!need(chunk, 4, why, where, "nested file header"))
            return false;
        int32_t count = (int32_t)read_u32(chunk);
        if (count < 0)
            return fail(why, where, "nested file has a negative object count");
        if (!check_object_list(chunk, count, depth + 1, why, where + "/"))
            return false;
        if (bytes_left(chunk) != 0)
            return fail(why, where, "nested file is followed by " + std::to_string(bytes_left(chunk)) +
                        " stray bytes");
        return true;
    }
    case DAT_BITMAP:
    case DAT_C_SPRITE:
    case DAT_XC_SPRITE:
        return check_bitmap_contents(chunk, why, where);
    case DAT_RLE_SPRITE:
        return check_rle_contents(chunk, why, where);
    case DAT_ID('F', 'O', 'N', 'T'):
        return check_font_contents(chunk, why, where);
    case DAT_SAMPLE:
        return check_sample_contents(chunk, why, where);
    case DAT_MIDI:
        return check_midi_contents(chunk, why, where);
    default:
        return true;    // read as one block of bytes: any size will do
    }
}

// Checks count objects, each with the properties in front of it.
static bool check_object_list(datafile_reader &r, int64_t count, int depth, std::string &why,
                              const std::string &prefix)
{
    for (int64_t index = 0; index < count;) {
        std::string where = prefix + "object " + std::to_string(index);
        if (!need(r, 4, why, where, "object kind"))
            return false;
        uint32_t kind = read_u32(r);
        if (kind == (uint32_t)DAT_PROPERTY) {
            if (!need(r, 8, why, where, "property header"))
                return false;
            read_u32(r);
            int32_t size = (int32_t)read_u32(r);
            if (size < 0)
                return fail(why, where, "a property has a negative size");
            if (!need(r, size, why, where, "property"))
                return false;
            r.pos += size;
            continue;
        }
        if (!check_object(r, kind, depth, why, where))
            return false;
        index++;
    }
    return true;
}

bool check_datafile_bytes(const unsigned char *bytes, long size, std::string &why)
{
    if (size == 0) {
        why = "the file is empty";
        return false;
    }
    if (size < 12) {
        why = "the file is too short to be a data file (" + std::to_string(size) + " bytes)";
        return false;
    }
    datafile_reader r = { bytes, 0, size };
    uint32_t magic = read_u32(r);
    if (magic == (uint32_t)F_PACK_MAGIC) {
        why = "the data is still packed (compressed)";
        return false;
    }
    if (magic != (uint32_t)F_NOPACK_MAGIC) {
        why = "the file is not an Allegro data file (wrong magic number)";
        return false;
    }
    if (read_u32(r) != (uint32_t)DAT_MAGIC) {
        why = "the file is not an Allegro data file of the current format";
        return false;
    }
    int32_t count = (int32_t)read_u32(r);
    if (count < 0) {
        why = "the object count is negative";
        return false;
    }
    if (!check_object_list(r, count, 0, why, ""))
        return false;
    if (bytes_left(r) != 0) {
        why = std::to_string(bytes_left(r)) + " stray bytes follow the last object";
        return false;
    }
    return true;
}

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

// Checks a loaded bitmap: 8-bit and not empty. Any size draws safely:
// the library clips every sprite to the bitmap it is drawn on.
static bool check_picture(const DATAFILE &object, int index, std::string &why)
{
    const BITMAP *bmp = (const BITMAP *)object.dat;
    std::string where = "object " + std::to_string(index);
    if (bitmap_color_depth((BITMAP *)bmp) != 8)
        return fail(why, where, "picture is not 8-bit");
    if (bmp->w < 1 || bmp->h < 1)
        return fail(why, where, "picture is empty");
    return true;
}

// True when some event of the piece comes after a pause: a piece that
// takes no time at all makes the library's player, when looped, start it
// over and over inside its timer handler without ever returning, which
// stops the music thread for good and with it the program's exit. The
// events were checked before loading, so they are walked here unguarded
// but never past a track's end.
static bool midi_takes_time(const MIDI *midi)
{
    for (int track = 0; track < MIDI_TRACKS; track++) {
        datafile_reader t = { midi->track[track].data, 0, midi->track[track].data ? midi->track[track].len : 0 };
        int running_status = 0;
        while (bytes_left(t) > 0) {
            uint32_t delta, length;
            if (!read_midi_number(t, delta) || bytes_left(t) < 1)
                break;
            if (delta > 0)
                return true;
            int status = read_u8(t);
            if (status < 0x80) {
                t.pos--;
                status = running_status;
            }
            if (status < 0xf0) {
                running_status = status;
                t.pos += (status >> 4) == 0xc || (status >> 4) == 0xd ? 1 : 2;
            }
            else if (status == 0xff) {
                t.pos++;
                if (!read_midi_number(t, length))
                    break;
                t.pos += (long)length;
            }
            else if (read_midi_number(t, length)) {
                t.pos += (long)length;
            }
            else {
                break;
            }
        }
    }
    return false;
}

// The NAME property of an object, or "".
static std::string object_name(const DATAFILE &object)
{
    const char *name = get_datafile_property((DATAFILE *)&object, DAT_NAME);
    return name ? name : "";
}

// True when the object at index is not the game's but the game's object
// of that name sits elsewhere in the file: the objects were reordered (the
// library's dat tool sorts them by name unless told not to).
static bool moved_elsewhere(const DATAFILE *data, int count, int index)
{
    std::string wanted = DATA_OBJECTS[index].name;
    if (object_name(data[index]) == wanted)
        return false;
    for (int other = 0; other < count; other++)
        if (other != index && object_name(data[other]) == wanted)
            return true;
    return false;
}

bool check_game_data(const DATAFILE *data, std::string &why)
{
    int count = 0;
    while (data[count].type != DAT_END)
        count++;
    if (count < DAT_COUNT) {
        why = "it holds " + std::to_string(count) + " objects, the game needs " + std::to_string(DAT_COUNT);
        return false;
    }
    for (int index = 0; index < DAT_COUNT; index++) {
        if (!DATA_OBJECTS[index].game_reads)
            continue;
        int kind = DATA_OBJECTS[index].kind;
        const DATAFILE &object = data[index];
        std::string where = "object " + std::to_string(index);
        if (object.type != kind || !object.dat) {
            why = where + " is a " + kind_name(object.type) + " object, the game needs " + kind_name(kind);
            if (moved_elsewhere(data, count, index))
                why += ": the objects are not in the game's order (" + where + " should be " +
                       DATA_OBJECTS[index].name + ", the file has " + object_name(object) +
                       " there); the dat tool sorts objects by name unless given -n0, so repack "
                       "the original file keeping its order: dat -c2 -n0 data.dat";
            return false;
        }
        if (kind == OBJECT_BITMAP && !check_picture(object, index, why))
            return false;
        if (index == DAT_GAME_MUSIC && !midi_takes_time((const MIDI *)object.dat))
            return fail(why, where, "game music takes no time at all (every event at time 0), "
                        "so it cannot be played in a loop");
        if (index == DAT_PALETTE) {
            if (object.size != (long)sizeof(PALETTE))
                return fail(why, where, "palette holds " + std::to_string(object.size) +
                            " bytes, a palette is " + std::to_string(sizeof(PALETTE)));
            const RGB *palette = (const RGB *)object.dat;
            for (int i = 0; i < PAL_SIZE; i++)
                if (palette[i].r > 63 || palette[i].g > 63 || palette[i].b > 63)
                    return fail(why, where, "palette entry " + std::to_string(i) + " is above 63");
        }
    }
    return true;
}
