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

#include "wildcard.h"

// Read once, start to end: the kernel may read further ahead.
#if DROMLISH_HAVE_POSIX_FADVISE
static void advise_sequential(int fd) { posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }
#else
static void advise_sequential(int) {}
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

// A file's identity: its device and file number.
struct identity {
    bool known;
    dev_t device;
    ino_t inode;
};

struct dir_search {
    DIR *dir;          // the listed directory, for a pattern
    int dir_fd;        // the directory a match is opened in, or -1
    const char *path;  // the argument, for a plain name opened by it
    char *name;        // the entry's name, in memory of its own
    // As the lookup saw them: the entry itself (a link as the link), and
    // the file it leads to (links followed; unknown for a link that leads
    // nowhere).
    identity entry;
    identity file;
};

static identity identity_of(const struct stat &st)
{
    identity id;
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

static const identity unknown_identity = {false, 0, 0};

static bool same(const identity &a, const identity &b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

static bool is_dot_name(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Running out of memory or of descriptors is no "nothing found".
static step_result failed_for(int error)
{
    return error == ENOMEM || error == EMFILE || error == ENFILE ? step_no_memory : step_failed;
}

// A directory is opened for what is done with it: a file is looked up and
// opened in it, which needs only the right to search it, or it is listed,
// which needs the right to read it too.
#if defined(O_PATH)
static const int search_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
static const int search_flags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
static const int search_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
static const int list_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens the directory `path` with `flags` (search_flags or list_flags). A
// path too long to name in one call is walked one component at a time,
// from the current directory or the root, each directory on the way opened
// only to search it; `path` is cut apart on the way.
static int open_directory(char *path, int flags)
{
    int fd = open(path, flags);
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    int dir = AT_FDCWD;
    if (path[0] == '/' && (dir = open("/", search_flags)) < 0)
        return -1;
    char *rest = nullptr;
    char *part = strtok_r(path, "/", &rest);
    if (part == nullptr)
        part = const_cast<char *>(".");
    while (part != nullptr) {
        char *next = strtok_r(nullptr, "/", &rest);
        fd = openat(dir, part, next != nullptr ? search_flags : flags);
        int error = errno;
        if (dir != AT_FDCWD)
            close(dir);
        errno = error;
        if (fd < 0)
            return -1;
        dir = fd;
        part = next;
    }
    return dir;
}

static dir_search *new_search(DIR *dir, int dir_fd, const char *path, const char *name)
{
    dir_search *s = static_cast<dir_search *>(malloc(sizeof(dir_search)));
    char *copy = strdup(name);
    if (s == nullptr || copy == nullptr) {
        free(s);
        free(copy);
        return nullptr;
    }
    s->dir = dir;
    s->dir_fd = dir_fd;
    s->path = path;
    s->name = copy;
    s->entry = unknown_identity;
    s->file = unknown_identity;
    return s;
}

static void free_search(dir_search *s)
{
    free(s->name);
    free(s);
}

// What `name` in `dir_fd` (AT_FDCWD: a path) is: the entry itself in
// `own`, a link as the link, and in `st` the file it leads to, links
// followed, where it leads anywhere (`*followed`). 0, or the error that
// kept the entry itself from being seen.
static int look_at(int dir_fd, const char *name, struct stat *own, struct stat *st, bool *followed)
{
    if (fstatat(dir_fd, name, own, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    *followed = true;
    if (S_ISLNK(own->st_mode))
        *followed = fstatat(dir_fd, name, st, 0) == 0;
    else
        *st = *own;
    return 0;
}

// Fills the entry from the search: the entry itself as `own` shows it, and
// the size and identity of the file it leads to (`st`), each null where it
// is not known: an entry that leads nowhere (a dangling link, a loop:
// opening it fails) has size 0.
static step_result found(dir_search *s, const struct stat *own, const struct stat *st,
                         input_entry *entry)
{
    if (own != nullptr)
        s->entry = identity_of(*own);
    entry->size = 0;
    if (st != nullptr) {
        entry->size = static_cast<uint64_t>(st->st_size);
        s->file = identity_of(*st);
    }
    entry->search = s;
    return step_done;
}

// A plain name is looked up directly. It is found when the directory holds
// an entry of that name, whatever it leads to. A path too long to name in
// one call is looked up in its directory, opened first.
static step_result find_plain_name(const char *pattern, char *dir_name, const char *last,
                                   input_entry *entry)
{
    struct stat own;
    struct stat st;
    bool followed = false;
    int dir_fd = -1;
    int error = look_at(AT_FDCWD, pattern, &own, &st, &followed);
    if (error == ENAMETOOLONG) {
        dir_fd = open_directory(dir_name, search_flags);
        if (dir_fd < 0)
            return failed_for(errno);
        error = look_at(dir_fd, last, &own, &st, &followed);
    }
    dir_search *s = nullptr;
    if (error == 0) {
        s = new_search(nullptr, dir_fd, dir_fd >= 0 ? nullptr : pattern, last);
        error = s == nullptr ? ENOMEM : 0;
    }
    if (error != 0) {
        if (dir_fd >= 0)
            close(dir_fd);
        return failed_for(error);
    }
    return found(s, &own, followed ? &st : nullptr, entry);
}

// Of all names in `dir_name` that match `last`, "." and ".." aside, the
// smallest in byte order.
static step_result find_first_match(char *dir_name, const char *last, input_entry *entry)
{
    int dir_fd = open_directory(dir_name, list_flags);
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
    struct stat own;
    struct stat st;
    bool followed = false;
    if (look_at(dir_fd, s->name, &own, &st, &followed) != 0)
        return found(s, nullptr, nullptr, entry);
    return found(s, &own, followed ? &st : nullptr, entry);
}

step_result find_input(const char *pattern, input_entry *entry)
{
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
    free_search(search);
    entry->search = nullptr;
}

const char *found_name(const input_entry *entry) { return entry->search->name; }

// The entry found is `other` when it is the same directory entry (or a
// hard link to the same file: one file number), or when both lead to one
// file, whatever its kind: so a FIFO or a device that "vesk.raw" leads to
// is told before anything is opened, which for a FIFO would wait for a
// reader or a writer.
bool found_entry_is(const input_entry *entry, const char *other)
{
    const dir_search *s = entry->search;
    struct stat own;
    struct stat st;
    bool followed = false;
    if (look_at(AT_FDCWD, other, &own, &st, &followed) != 0)
        return false;
    return same(s->entry, identity_of(own)) || (followed && same(s->file, identity_of(st)));
}

// A regular file is a file on a disk, and so is a block device: it is the
// disk, and may be the one that holds the input.
static void describe(const struct stat &st, file_info *info)
{
    bool disk = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    info->kind = disk ? file_disk : file_stream;
    info->regular = S_ISREG(st.st_mode);
    info->length = disk ? static_cast<uint64_t>(st.st_size) : 0;
    info->identified = true;
    info->identity[0] = static_cast<uint64_t>(st.st_dev);
    info->identity[1] = static_cast<uint64_t>(st.st_ino);
    info->identity[2] = 0;
}

// What stands at `path` in `dir_fd`, links followed, for a file that could
// not be opened there. A path that leads nowhere (no such file, a link
// through a file, a name too long) has no file at its end. Where the
// question itself fails, any file may: no right to search a directory on
// the way, or too many links, which a loop and a long chain of links that
// ends at a file alike give.
static void describe_path(int dir_fd, const char *path, file_info *info)
{
    struct stat st;
    if (fstatat(dir_fd, path, &st, 0) == 0) {
        describe(st, info);
        return;
    }
    bool nowhere = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
    info->kind = nowhere ? file_absent : file_unknown;
    info->regular = false;
    info->length = 0;
    info->identified = false;
    info->identity[0] = info->identity[1] = info->identity[2] = 0;
}

// Describes the file just opened as `fd`; a directory is no file of ours
// (the descriptor is then closed, and `info` tells what it is).
static step_result opened_as(int fd, file_info *info)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        step_result r = failed_for(errno);
        close(fd);
        return r;
    }
    describe(st, info);
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return step_failed;
    }
    return step_done;
}

step_result open_input(const input_entry *entry, os_file *in, file_info *info)
{
    const dir_search *s = entry->search;
    int dir_fd = s->dir_fd >= 0 ? s->dir_fd : AT_FDCWD;
    const char *path = s->dir_fd >= 0 ? s->name : s->path;
    int fd = openat(dir_fd, path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // What stands at the path now, for the caller to tell it from the
        // output.
        int error = errno;
        describe_path(dir_fd, path, info);
        return failed_for(error);
    }
    step_result r = opened_as(fd, info);
    if (r == step_done) {
        *in = fd;
        if (info->kind == file_disk)
            advise_sequential(fd);
    }
    return r;
}

// A call that a signal cuts short before it moved a byte is asked again,
// as often as this in a row; past that, the interruption is not a passing
// one (a file system that answers EINTR to every request) and it is the
// failure it says.
enum { interrupted_in_a_row = 1000 };

size_t read_file(int in, void *bytes, size_t count, bool *failed)
{
    for (int interrupted = 0;; ++interrupted) {
        ssize_t got = read(in, bytes, count);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR || interrupted + 1 == interrupted_in_a_row) {
            *failed = true;
            return 0;
        }
    }
}

step_result open_output_file(const char *name, os_file *out, file_info *info)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed_for(errno);
    step_result r = opened_as(fd, info);
    if (r == step_done)
        *out = fd;
    return r;
}

size_t write_file(int out, const void *bytes, size_t count, bool *failed)
{
    for (int interrupted = 0;; ++interrupted) {
        ssize_t wrote = write(out, bytes, count);
        if (wrote >= 0)
            return static_cast<size_t>(wrote);
        if (errno != EINTR || interrupted + 1 == interrupted_in_a_row) {
            *failed = true;
            return 0;
        }
    }
}

bool cut_file(int f, uint64_t length) { return ftruncate(f, static_cast<off_t>(length)) == 0; }

bool close_file(int f) { return close(f) == 0; }
