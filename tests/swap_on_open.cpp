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

typedef int openat_fn(int, const char *, int, ...);

// The C library's headers name the call openat64 where files are large,
// openat elsewhere; both are the one below.
extern "C" int openat64(int dir_fd, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (strcmp(path, "link.dat") == 0 && (flags & O_ACCMODE) == O_RDONLY) {
        unlink("link.dat");
        if (symlink("vesk.raw", "link.dat") != 0)
            return -1;
        errno = EMFILE;
        return -1;
    }
    auto *real = reinterpret_cast<openat_fn *>(dlsym(RTLD_NEXT, "openat64"));
    return real(dir_fd, path, flags, mode);
}

extern "C" int openat(int dir_fd, const char *path, int flags, ...)
    __attribute__((alias("openat64")));
