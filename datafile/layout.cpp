// The walk of the layout of data.dat before loading.
//
// Layout of an unpacked datafile (all numbers big-endian):
//   "slh." "ALL." count, then count objects; each object is any number of
//   properties ("prop" id size bytes) followed by: kind, size in the file,
//   unpacked size (negative: compressed), then size bytes of contents.
// A nested "FILE" object holds a count and an object list of its own.
#include "datafile/datafile_check.h"

#include "datafile/reader.h"

static const int MAX_NESTING = 8;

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
