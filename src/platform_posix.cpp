// The platform interface on POSIX systems.
//
// There is no directory search that matches wildcards here, so the lookup
// is our own: the argument splits at its last '/' into the directory to
// list (none: the current one) and the pattern for the names in it. Of all
// matching names, "." and ".." aside, the smallest in byte order is the
// first match, so that a run does not depend on the order the file system
// happens to list.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wildcard.h"

struct dir_search {
    DIR *dir;
};

static bool is_dot_name(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Writes dir (dir_len bytes) followed by name into path; false when the
// result does not fit.
static bool join_path(char *path, size_t path_size, const char *dir,
                      size_t dir_len, const char *name)
{
    size_t name_len = strlen(name);
    if (dir_len + name_len + 1 > path_size)
        return false;
    memcpy(path, dir, dir_len);
    memcpy(path + dir_len, name, name_len + 1);
    return true;
}

// The size the file has when opened: symbolic links followed. An entry
// that cannot be followed (a dangling link) lists 0; opening it fails.
static uint64_t entry_size(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool dir_search_first(const char *pattern, dir_search **search, char *path,
                      size_t path_size, size_t *name_offset, uint64_t *size)
{
    *search = nullptr;
    const char *slash = strrchr(pattern, '/');
    const char *last = slash != nullptr ? slash + 1 : pattern;
    size_t dir_len = static_cast<size_t>(last - pattern);
    if (*last == '\0' || is_dot_name(last))
        return false;

    if (!has_wildcards(last)) {
        // A plain name is looked up directly. It is found when the
        // directory holds an entry of that name, whatever it leads to.
        struct stat st;
        if (lstat(pattern, &st) != 0)
            return false;
        if (!join_path(path, path_size, pattern, dir_len, last))
            return false;
        *name_offset = dir_len;
        *size = entry_size(path);
        return true;
    }

    char dir_name[4096];
    if (dir_len == 0) {
        strcpy(dir_name, ".");
    } else {
        if (dir_len >= sizeof dir_name)
            return false;
        memcpy(dir_name, pattern, dir_len);
        dir_name[dir_len] = '\0';
    }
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
    if (errno != 0 || !found ||
        !join_path(path, path_size, pattern, dir_len, best)) {
        closedir(dir);
        return false;
    }
    dir_search *s = static_cast<dir_search *>(malloc(sizeof *s));
    if (s == nullptr) {
        closedir(dir);
        return false;
    }
    s->dir = dir;
    *name_offset = dir_len;
    *size = entry_size(path);
    *search = s;
    return true;
}

void dir_search_end(dir_search *search)
{
    if (search == nullptr)
        return;
    closedir(search->dir);
    free(search);
}

bool same_file(const char *path_a, const char *path_b)
{
    struct stat a;
    struct stat b;
    if (stat(path_a, &a) != 0 || stat(path_b, &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Large buffers are mapped on their own, aligned to 2 MiB, and the kernel
// is asked to back them with huge pages where it can: a read then fills
// the buffer with a few hundred page faults instead of a quarter million.
// A regular file is not read into them at all but mapped over them (see
// input_memory_map below).
static const size_t huge_page = size_t(2) << 20;
static const size_t mapped_min = size_t(4) << 20;

static size_t mapped_length(size_t bytes)
{
    return (bytes + huge_page - 1) & ~(huge_page - 1);
}

void *input_memory_alloc(size_t bytes)
{
    if (bytes < mapped_min)
        return malloc(bytes);
    if (bytes > SIZE_MAX - 2 * huge_page)
        return nullptr;
    size_t length = mapped_length(bytes);
    // Map one huge page more than needed and trim both ends so that the
    // buffer starts on a huge-page boundary.
    size_t span = length + huge_page;
    void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    size_t misalignment = reinterpret_cast<uintptr_t>(raw) % huge_page;
    size_t head = misalignment == 0 ? 0 : huge_page - misalignment;
    size_t tail = span - head - length;
    char *memory = static_cast<char *>(raw) + head;
    if (head != 0)
        munmap(raw, head);
    if (tail != 0)
        munmap(memory + length, tail);
#ifdef MADV_HUGEPAGE
    madvise(memory, length, MADV_HUGEPAGE);
#endif
    return memory;
}

// Mapping a large input over its buffer puts the file's own cached pages
// there: no copy, and no zeroed memory for the copy to go into. That is
// most of the cost of a run on a big file.
//
// A mapped file that another program truncates while we read it would
// raise SIGBUS for its pages past the new end. The guard below catches
// that for the mapped range only: it puts zero pages in place of the rest
// of the mapping, notes where the file ended, and lets the conversion go
// on. input_memory_kept then tells how many bytes are still the file's,
// and only their pixels are kept. Any other SIGBUS still ends the process.
static uintptr_t guard_begin;
static uintptr_t guard_end;  // 0: no guard, nothing mapped
// Where the file was found to end: the lowest page that faulted, or the
// whole mapped length while none has.
static volatile uintptr_t guard_fault_offset;
static uintptr_t guard_page_size;
static struct sigaction previous_sigbus;

static void on_sigbus(int, siginfo_t *info, void *)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    uintptr_t page = address & ~(guard_page_size - 1);
    char *page_start = static_cast<char *>(info->si_addr) - (address - page);
    if (address < guard_begin || address >= guard_end ||
        mmap(page_start, guard_end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
             0) == MAP_FAILED) {
        // Not ours, or no way round it: fault again without the guard.
        sigaction(SIGBUS, &previous_sigbus, nullptr);
        return;
    }
    if (page - guard_begin < guard_fault_offset)
        guard_fault_offset = page - guard_begin;
}

bool input_memory_map(FILE *in, void *memory, uint64_t size, uint64_t *delivered)
{
    // Only memory that input_memory_alloc mapped on its own can be mapped
    // over; a smaller buffer came from malloc.
    if (size + 1 < mapped_min || guard_end != 0)
        return false;
    int fd = fileno(in);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    uint64_t have = static_cast<uint64_t>(st.st_size);
    uint64_t length = size < have ? size : have;
    if (length == 0)
        return false;

    struct sigaction guard;
    memset(&guard, 0, sizeof guard);
    guard.sa_sigaction = on_sigbus;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    if (sigaction(SIGBUS, &guard, &previous_sigbus) != 0)
        return false;
    guard_page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    guard_begin = reinterpret_cast<uintptr_t>(memory);
    guard_end = guard_begin + static_cast<size_t>(length);
    guard_fault_offset = static_cast<uintptr_t>(length);

    // MAP_POPULATE brings every page in now, so that the whole input is in
    // memory before the conversion starts, as with a read.
    void *mapped = mmap(memory, static_cast<size_t>(length), PROT_READ,
                        MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        // MAP_FIXED failing leaves the range as it was: still our buffer.
        sigaction(SIGBUS, &previous_sigbus, nullptr);
        guard_begin = guard_end = 0;
        return false;
    }
    *delivered = length;
    return true;
}

uint64_t input_memory_kept(FILE *in, uint64_t delivered)
{
    if (guard_end == 0)
        return delivered;
    uint64_t kept = delivered;
    if (guard_fault_offset < kept)
        kept = guard_fault_offset;
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && static_cast<uint64_t>(st.st_size) < kept)
        kept = static_cast<uint64_t>(st.st_size);
    return kept;
}

static void guard_end_for(void *memory)
{
    if (guard_end != 0 && reinterpret_cast<uintptr_t>(memory) == guard_begin) {
        sigaction(SIGBUS, &previous_sigbus, nullptr);
        guard_begin = guard_end = 0;
    }
}

void input_memory_free(void *memory, size_t bytes)
{
    guard_end_for(memory);
    if (bytes < mapped_min)
        free(memory);
    else
        munmap(memory, mapped_length(bytes));
}
