// patches_date FILE: pat2dat writes the time it ran into the patch set's
// index ("# Date: " and the 24 characters of asctime). With
// SOURCE_DATE_EPOCH set, that time becomes the given moment in UTC, in
// place and at the same length (the datafile keeps no checksum), so two
// builds of one source give the same patches.dat. Without it, or when the
// file has no such line, the file stays as it is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: patches_date FILE\n");
        return 2;
    }
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch)
        return 0;
    char *end = nullptr;
    long long seconds = std::strtoll(epoch, &end, 10);
    if (*end || seconds < 0) {
        std::fprintf(stderr, "patches_date: SOURCE_DATE_EPOCH is not a number of seconds: %s\n", epoch);
        return 2;
    }
    std::string data;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "patches_date: cannot read %s\n", argv[1]);
            return 1;
        }
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string mark = "# Date: ";
    std::string::size_type at = data.find(mark);
    if (at == std::string::npos)
        return 0;
    at += mark.size();
    std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc;
    if (!gmtime_r(&when, &utc))
        return 2;
    char stamp[32];
    // asctime's layout, always 24 characters for years 1000 to 9999
    if (std::strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &utc) != 24
        || data.size() < at + 24 || data.find('\n', at) != at + 24) {
        std::fprintf(stderr, "patches_date: unexpected date line in %s\n", argv[1]);
        return 1;
    }
    data.replace(at, 24, stamp);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out.write(data.data(), data.size()) || !out.flush()) {
        std::fprintf(stderr, "patches_date: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
