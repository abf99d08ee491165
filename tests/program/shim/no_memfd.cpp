// Preloaded into the game by the whole-program tests: memfd_create fails
// as on a system without it, and with NO_MEMFD_NO_TMPFILE set so does
// O_TMPFILE. Every refusal is noted in the file NO_MEMFD_LOG, so a test
// can tell that the game really took its fallback.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

static void note(const char *what)
{
    const char *log = getenv("NO_MEMFD_LOG");
    if (!log)
        return;
    int (*real_open)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, what, strlen(what));
    (void)ignored;
    close(fd);
}

extern "C" int memfd_create(const char *, unsigned int)
{
    note("memfd_create refused\n");
    errno = ENOSYS;
    return -1;
}

static int open_with(const char *symbol, const char *path, int flags, mode_t mode)
{
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("NO_MEMFD_NO_TMPFILE")) {
        note("O_TMPFILE refused\n");
        errno = EOPNOTSUPP;
        return -1;
    }
#endif
    int (*real)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, symbol);
    return real(path, flags, mode);
}

extern "C" int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    va_list args;
    va_start(args, flags);
    if (flags & (O_CREAT | O_TMPFILE))
        mode = va_arg(args, mode_t);
    va_end(args);
    return open_with("open", path, flags, mode);
}

extern "C" int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    va_list args;
    va_start(args, flags);
    if (flags & (O_CREAT | O_TMPFILE))
        mode = va_arg(args, mode_t);
    va_end(args);
    return open_with("open64", path, flags, mode);
}
