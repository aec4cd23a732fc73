// Preloaded into the program by one test: the first time the program opens
// "link.dat" for reading, the link is turned to "vesk.raw" and the opening
// fails for want of descriptors. So the input's name leads to the output
// just when the input cannot be opened, as another program could arrange
// between the lookup and the opening.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

typedef int openat_fn(int, const char *, int, ...);

int swapped_or_real(const char *real_name, int dir_fd, const char *path, int flags, mode_t mode)
{
    if (strcmp(path, "link.dat") == 0 && (flags & O_ACCMODE) == O_RDONLY) {
        unlink("link.dat");
        if (symlink("vesk.raw", "link.dat") != 0)
            return -1;
        errno = EMFILE;
        return -1;
    }
    auto *real = reinterpret_cast<openat_fn *>(dlsym(RTLD_NEXT, real_name));
    return real(dir_fd, path, flags, mode);
}

mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

// The C library's headers name the call openat64 where files are large.
extern "C" int openat(int dir_fd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    return swapped_or_real("openat", dir_fd, path, flags, mode);
}

extern "C" int openat64(int dir_fd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    return swapped_or_real("openat64", dir_fd, path, flags, mode);
}
