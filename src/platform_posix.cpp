// The platform interface on POSIX systems.
//
// There is no directory search that matches wildcards here, so the lookup
// is our own: the argument splits at its last '/' into the directory to
// list (none: the current one) and the pattern for the names in it. Of all
// matching names, "." and ".." aside, the smallest in byte order is the
// first match, so that a run does not depend on the order the file system
// happens to list. The directory stays open, and a match is opened through
// it: the file listed is the file read, however long the path to it.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wildcard.h"

bool platform_start()
{
    // A descriptor among 0, 1 and 2 that the caller closed would go to the
    // next file opened, and a message meant for standard error would land
    // in "vesk.raw". Each closed one is opened on the null device; open
    // takes the lowest free descriptor, which is that one.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                close(opened);
            return false;
        }
    }
    return signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

struct dir_search {
    DIR *dir;          // the listed directory, for a pattern
    int dir_fd;        // the directory a match is opened in, or -1
    const char *path;  // the argument, for a plain name opened by it
};

static bool is_dot_name(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

static bool copy_name(char *name, size_t name_size, const char *from)
{
    size_t length = strlen(from);
    if (length + 1 > name_size)
        return false;
    memcpy(name, from, length + 1);
    return true;
}

// The size the file has when opened: symbolic links followed. An entry
// that cannot be followed (a dangling link) lists 0; opening it fails.
static uint64_t size_of(int dir_fd, const char *path)
{
    struct stat st;
    if (fstatat(dir_fd, path, &st, 0) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

static dir_search *new_search(DIR *dir, int dir_fd, const char *path)
{
    dir_search *s = static_cast<dir_search *>(malloc(sizeof *s));
    if (s != nullptr) {
        s->dir = dir;
        s->dir_fd = dir_fd;
        s->path = path;
    }
    return s;
}

// A plain name is looked up directly. It is found when the directory holds
// an entry of that name, whatever it leads to. A path too long to name in
// one call is looked up in its directory, opened first.
static bool find_plain_name(const char *pattern, const char *dir_name, const char *last,
                            dir_search **search, uint64_t *size)
{
    struct stat st;
    if (lstat(pattern, &st) == 0) {
        *search = new_search(nullptr, -1, pattern);
        *size = size_of(AT_FDCWD, pattern);
        return *search != nullptr;
    }
    if (errno != ENAMETOOLONG)
        return false;
    int dir_fd = open(dir_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return false;
    if (fstatat(dir_fd, last, &st, AT_SYMLINK_NOFOLLOW) == 0)
        *search = new_search(nullptr, dir_fd, nullptr);
    if (*search == nullptr) {
        close(dir_fd);
        return false;
    }
    *size = size_of(dir_fd, last);
    return true;
}

bool dir_search_first(const char *pattern, dir_search **search, char *name, size_t name_size,
                      uint64_t *size)
{
    *search = nullptr;
    const char *slash = strrchr(pattern, '/');
    const char *last = slash != nullptr ? slash + 1 : pattern;
    size_t dir_len = static_cast<size_t>(last - pattern);
    if (*last == '\0' || is_dot_name(last))
        return false;

    char dir_name[4096];
    if (dir_len == 0) {
        strcpy(dir_name, ".");
    } else {
        if (dir_len >= sizeof dir_name)
            return false;
        memcpy(dir_name, pattern, dir_len);
        dir_name[dir_len] = '\0';
    }
    if (!has_wildcards(last))
        return copy_name(name, name_size, last) &&
               find_plain_name(pattern, dir_name, last, search, size);

    DIR *dir = opendir(dir_name);
    if (dir == nullptr)
        return false;

    char best[sizeof(dirent::d_name)];
    bool found = false;
    for (;;) {
        errno = 0;
        const dirent *ent = readdir(dir);
        if (ent == nullptr)
            break;
        if (is_dot_name(ent->d_name) || !wildcard_match(last, ent->d_name))
            continue;
        if (!found || strcmp(ent->d_name, best) < 0) {
            strcpy(best, ent->d_name);
            found = true;
        }
    }
    // A listing cut short by an error is a failed search, not a shorter
    // list: its first match might be missing.
    if (errno != 0 || !found || !copy_name(name, name_size, best)) {
        closedir(dir);
        return false;
    }
    *search = new_search(dir, dirfd(dir), nullptr);
    if (*search == nullptr) {
        closedir(dir);
        return false;
    }
    *size = size_of(dirfd(dir), best);
    return true;
}

void dir_search_end(dir_search *search)
{
    if (search == nullptr)
        return;
    if (search->dir != nullptr)
        closedir(search->dir);
    else if (search->dir_fd >= 0)
        close(search->dir_fd);
    free(search);
}

FILE *open_found_file(const dir_search *search, const char *name)
{
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    int fd = search->dir_fd >= 0 ? openat(search->dir_fd, name, flags) : open(search->path, flags);
    if (fd < 0)
        return nullptr;
    // A directory opens for reading here; it is still no input.
    struct stat st;
    FILE *in = nullptr;
    if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
        in = fdopen(fd, "rb");
    // Read once, start to end: the kernel may read further ahead.
    if (in != nullptr && S_ISREG(st.st_mode))
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (in == nullptr)
        close(fd);
    return in;
}

bool is_regular_file(FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

size_t read_file_bytes(FILE *in, void *bytes, size_t count, bool *failed)
{
    for (;;) {
        ssize_t got = read(fileno(in), bytes, count);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR) {
            *failed = true;
            return 0;
        }
    }
}

bool seek_file(FILE *in, uint64_t offset)
{
    return lseek(fileno(in), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

FILE *open_output_file(const char *name)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE *out = fdopen(fd, "wb");
    if (out == nullptr)
        close(fd);
    return out;
}

bool cut_file(FILE *f, uint64_t length)
{
    // A file that already has the length is left alone: cutting even an
    // empty file to zero makes some file systems (ext4) write it all out
    // at the close.
    struct stat st;
    if (fflush(f) != 0 || fstat(fileno(f), &st) != 0)
        return false;
    if (static_cast<uint64_t>(st.st_size) != length &&
        ftruncate(fileno(f), static_cast<off_t>(length)) != 0)
        return false;
    return fseeko(f, 0, SEEK_END) == 0;
}

bool same_open_file(FILE *a, FILE *b)
{
    // Files that cannot be told apart count as one: the output is then
    // left alone.
    struct stat sa;
    struct stat sb;
    if (fstat(fileno(a), &sa) != 0 || fstat(fileno(b), &sb) != 0)
        return true;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool found_file_is(const dir_search *search, const char *name, const char *other)
{
    int dir_fd = search->dir_fd >= 0 ? search->dir_fd : AT_FDCWD;
    const char *found = search->dir_fd >= 0 ? name : search->path;
    struct stat a;
    struct stat b;
    return fstatat(dir_fd, found, &a, 0) == 0 && stat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool discard_file(FILE *f, uint64_t length)
{
    // What the stream holds goes out now, if it can. Then the file is cut
    // and its descriptor closed under the stream, so that nothing the stream
    // still holds can follow at its close (needing no second descriptor,
    // which a process at its limit would not get).
    fflush(f);
    int fd = fileno(f);
    struct stat st;
    bool cut = fstat(fd, &st) == 0 && (static_cast<uint64_t>(st.st_size) <= length ||
                                        ftruncate(fd, static_cast<off_t>(length)) == 0);
    close(fd);
    fclose(f);
    return cut;
}
