// The check of a sample of data.dat before loading.
#include "datafile/reader.h"

// Checks a sample: depth 8 or 16, mono or stereo, and exactly its data.
bool check_sample_contents(datafile_reader &r, std::string &why, const std::string &where)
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
