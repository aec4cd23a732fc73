// The platform interface on POSIX systems.
//
// There is no directory search that matches wildcards here, so the lookup
// is our own: the argument splits at its last '/' into the directory to
// list (none: the current one) and the pattern for the names in it. Of all
// matching names, "." and ".." aside, the smallest in byte order is the
// first match, so that a run does not depend on the order the file system
// happens to list. The directory stays open, and a match is opened through
// it, however long the path to it. (A file put in the match's place between
// the lookup and the opening is the one read, as far as the listing
// counted.)
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if DROMLISH_HAVE___FPURGE
#include <stdio_ext.h>
#endif

#include "input.h"
#include "wildcard.h"

// Read once, start to end: the kernel may read further ahead.
#if DROMLISH_HAVE_POSIX_FADVISE
static void advise_sequential(int fd)
{
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}
#else
static void advise_sequential(int)
{
}
#endif

// Drops what a stream still holds, where the C library can; elsewhere the
// descriptor is closed under the stream, so that what it holds has nowhere
// to go at its close.
#if DROMLISH_HAVE___FPURGE
static void drop_buffered(FILE *f)
{
    __fpurge(f);
}
#elif DROMLISH_HAVE_FPURGE
static void drop_buffered(FILE *f)
{
    fpurge(f);
}
#else
static void drop_buffered(FILE *f)
{
    close(fileno(f));
}
#endif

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
    // A file-size limit, like a pipe nobody reads, is a failed write.
    return signal(SIGPIPE, SIG_IGN) != SIG_ERR && signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

struct dir_search {
    DIR *dir;          // the listed directory, for a pattern
    int dir_fd;        // the directory a match is opened in, or -1
    const char *path;  // the argument, for a plain name opened by it
    dev_t device;      // the file found, as the lookup saw it (links
    ino_t inode;       // followed); both 0 when it could not be followed
    char name[1];      // the entry's name; the rest of it follows
};

static bool is_dot_name(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Running out of memory or of descriptors is no "nothing found".
static step_result failed_for(int error)
{
    return error == ENOMEM || error == EMFILE || error == ENFILE ? step_no_memory : step_failed;
}

// Opens the directory `path`. A path too long to name in one call is
// walked one component at a time; `path` is cut apart on the way.
static int open_directory(char *path)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = open(path, flags);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    fd = open(path[0] == '/' ? "/" : ".", flags);
    for (char *part = strtok(path, "/"); fd >= 0 && part != nullptr; part = strtok(nullptr, "/")) {
        int next = openat(fd, part, flags);
        int error = errno;
        close(fd);
        fd = next;
        errno = error;
    }
    return fd;
}

static dir_search *new_search(DIR *dir, int dir_fd, const char *path, const char *name)
{
    size_t length = strlen(name);
    dir_search *s = static_cast<dir_search *>(malloc(sizeof(dir_search) + length));
    if (s != nullptr) {
        s->dir = dir;
        s->dir_fd = dir_fd;
        s->path = path;
        s->device = 0;
        s->inode = 0;
        memcpy(s->name, name, length + 1);
    }
    return s;
}

// Fills the entry from the search, with the size and the identity the file
// has when opened (`st`, symbolic links followed), or, for an entry that
// cannot be followed (a dangling link: opening it fails), size 0.
static step_result found(dir_search *s, const struct stat *st, input_entry *entry)
{
    entry->size = 0;
    if (st != nullptr) {
        entry->size = static_cast<uint64_t>(st->st_size);
        s->device = st->st_dev;
        s->inode = st->st_ino;
    }
    entry->name = s->name;
    entry->search = s;
    return step_done;
}

// An entry of the directory `dir_fd`, whatever it leads to.
static step_result found_in(dir_search *s, int dir_fd, const char *name, input_entry *entry)
{
    struct stat st;
    if (fstatat(dir_fd, name, &st, 0) == 0)
        return found(s, &st, entry);
    return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? found(s, nullptr, entry)
                                                                 : failed_for(errno);
}

// A plain name is looked up directly. It is found when the directory holds
// an entry of that name, whatever it leads to. A path too long to name in
// one call is looked up in its directory, opened first.
static step_result find_plain_name(const char *pattern, char *dir_name, const char *last,
                                   input_entry *entry)
{
    struct stat st;
    bool followed = stat(pattern, &st) == 0;
    if (followed || (errno != ENAMETOOLONG && lstat(pattern, &st) == 0)) {
        dir_search *s = new_search(nullptr, -1, pattern, last);
        return s != nullptr ? found(s, followed ? &st : nullptr, entry) : step_no_memory;
    }
    if (errno != ENAMETOOLONG)
        return failed_for(errno);
    int dir_fd = open_directory(dir_name);
    if (dir_fd < 0)
        return failed_for(errno);
    dir_search *s = new_search(nullptr, dir_fd, nullptr, last);
    if (s == nullptr) {
        close(dir_fd);
        return step_no_memory;
    }
    step_result r = found_in(s, dir_fd, last, entry);
    if (r != step_done) {
        close(dir_fd);
        free(s);
    }
    return r;
}

// Of all names in `dir_name` that match `last`, "." and ".." aside, the
// smallest in byte order.
static step_result find_first_match(char *dir_name, const char *last, input_entry *entry)
{
    int dir_fd = open_directory(dir_name);
    if (dir_fd < 0)
        return failed_for(errno);
    DIR *dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        step_result r = failed_for(errno);
        close(dir_fd);
        return r;
    }

    const char *best = nullptr;
    for (;;) {
        errno = 0;
        const dirent *ent = readdir(dir);
        if (ent == nullptr)
            break;
        if (is_dot_name(ent->d_name) || !wildcard_match(last, ent->d_name))
            continue;
        if (best == nullptr || strcmp(ent->d_name, best) < 0) {
            // readdir may reuse its memory for the next entry.
            char *copy = strdup(ent->d_name);
            free(const_cast<char *>(best));
            best = copy;
            if (best == nullptr) {
                errno = ENOMEM;
                break;
            }
        }
    }
    // A listing cut short by an error is a failed search, not a shorter
    // list: its first match might be missing.
    int error = errno;
    dir_search *s = nullptr;
    if (error == 0 && best != nullptr) {
        s = new_search(dir, dir_fd, nullptr, best);
        error = s == nullptr ? ENOMEM : 0;
    }
    free(const_cast<char *>(best));
    if (s == nullptr) {
        closedir(dir);
        return error != 0 ? failed_for(error) : step_failed;
    }
    // A match that has gone since it was listed is still the first match:
    // opening it fails.
    struct stat st;
    return found(s, fstatat(dir_fd, s->name, &st, 0) == 0 ? &st : nullptr, entry);
}

step_result find_input(const char *pattern, input_entry *entry)
{
    entry->name = "";
    entry->size = 0;
    entry->search = nullptr;
    const char *slash = strrchr(pattern, '/');
    const char *last = slash != nullptr ? slash + 1 : pattern;
    size_t dir_len = static_cast<size_t>(last - pattern);
    if (*last == '\0' || is_dot_name(last))
        return step_failed;

    // The directory part on its own: "." for none, "/" for the root.
    char *dir_name = static_cast<char *>(malloc(dir_len + 2));
    if (dir_name == nullptr)
        return step_no_memory;
    if (dir_len == 0) {
        strcpy(dir_name, ".");
    } else {
        memcpy(dir_name, pattern, dir_len);
        dir_name[dir_len] = '\0';
    }
    step_result result = has_wildcards(last) ? find_first_match(dir_name, last, entry)
                                             : find_plain_name(pattern, dir_name, last, entry);
    free(dir_name);
    return result;
}
void end_search(input_entry *entry)
{
    dir_search *search = entry->search;
    if (search == nullptr)
        return;
    if (search->dir != nullptr)
        closedir(search->dir);
    else if (search->dir_fd >= 0)
        close(search->dir_fd);
    free(search);
    entry->search = nullptr;
    entry->name = "";
}

bool found_file_is(const input_entry *entry, const char *other)
{
    const dir_search *s = entry->search;
    struct stat st;
    return (s->device != 0 || s->inode != 0) && stat(other, &st) == 0 &&
           st.st_dev == s->device && st.st_ino == s->inode;
}

static void describe(const struct stat &st, file_info *info)
{
    info->regular = S_ISREG(st.st_mode);
    info->length = info->regular ? static_cast<uint64_t>(st.st_size) : 0;
    info->identified = true;
    info->identity[0] = static_cast<uint64_t>(st.st_dev);
    info->identity[1] = static_cast<uint64_t>(st.st_ino);
    info->identity[2] = 0;
}

// A stream on `fd`, described; the descriptor is closed when that fails.
// A directory is no stream of ours.
static step_result stream_on(int fd, const char *mode, FILE **f, file_info *info)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        step_result r = failed_for(errno);
        close(fd);
        return r;
    }
    describe(st, info);
    *f = S_ISDIR(st.st_mode) ? nullptr : fdopen(fd, mode);
    if (*f == nullptr) {
        step_result r = S_ISDIR(st.st_mode) ? step_failed : failed_for(errno);
        close(fd);
        return r;
    }
    return step_done;
}

step_result open_input(const input_entry *entry, FILE **in, file_info *info)
{
    const dir_search *s = entry->search;
    const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    int dir_fd = s->dir_fd >= 0 ? s->dir_fd : AT_FDCWD;
    const char *path = s->dir_fd >= 0 ? s->name : s->path;
    int fd = openat(dir_fd, path, flags);
    if (fd < 0) {
        int error = errno;
        // What stands at the path now, for the caller to tell it from the
        // output; nothing at all (a dangling link) is no file, and so none
        // of the output's.
        struct stat st;
        if (fstatat(dir_fd, path, &st, 0) == 0) {
            describe(st, info);
        } else {
            *info = file_info();
            info->identified = errno == ENOENT;
        }
        return failed_for(error);
    }
    step_result r = stream_on(fd, "rb", in, info);
    if (r == step_done && info->regular)
        advise_sequential(fd);
    return r;
}

size_t read_input_bytes(FILE *in, void *bytes, size_t count, bool *failed)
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

bool same_file(const file_info *a, const file_info *b)
{
    if (!a->identified || !b->identified)
        return true;
    return a->identity[0] == b->identity[0] && a->identity[1] == b->identity[1];
}

step_result open_output_file(const char *name, FILE **out, file_info *info)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed_for(errno);
    return stream_on(fd, "wb", out, info);
}

bool cut_file(FILE *f, uint64_t length)
{
    return ftruncate(fileno(f), static_cast<off_t>(length)) == 0;
}

bool file_length(FILE *f, uint64_t *length)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return false;
    *length = static_cast<uint64_t>(st.st_size);
    return true;
}

void close_unwritten(FILE *f)
{
    drop_buffered(f);
    fclose(f);
}
