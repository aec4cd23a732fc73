// The mapped input on POSIX systems.
//
// Mapping a large regular input over its buffer puts the file's own cached
// pages there: no copy into the buffer, and no zeroed memory for a copy to
// go into. The pages come in as the conversion first touches them, the
// kernel reading ahead of it (the mapping is marked sequential), so that
// reading the disk and converting overlap.
//
// A mapped page that cannot be read raises SIGBUS on its first touch: the
// file has been cut short below it, or the read failed (a bad block, a
// network or FUSE file system answering EIO). The guard below catches that
// for the mapped range only: it puts zero pages in place of the rest of the
// mapping, notes the lowest page that faulted, and lets the conversion go
// on. The reader then takes back every byte from the page before that one
// (a file cut inside a page shows zeros for the rest of it) and reads the
// rest of the file again with plain reads, which tell a read error from the
// end of the file. Any other SIGBUS still ends the process.
#include "mapped_input.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Files from this size on are mapped; smaller ones are read, which costs
// less than setting up a mapping.
static const size_t map_min = size_t(4) << 20;

// The guard's state. The handler runs on the one thread of the program,
// synchronously, at a load of the conversion from the mapped range. It
// relies on: guard_begin, guard_end and guard_page being set before the
// handler is installed and left alone until it is removed; guard_fault
// being the only state it changes; and every one of them being a lock-free
// atomic, so that it never sees a value half written. It calls only mmap
// and signal, and keeps errno as it found it.
static std::atomic<uintptr_t> guard_begin{0};
static std::atomic<uintptr_t> guard_end{0};  // 0: nothing mapped, no guard
static std::atomic<uintptr_t> guard_page{0};
// Offset in the mapping of the lowest page that faulted; UINTPTR_MAX
// while none has.
static std::atomic<uintptr_t> guard_fault{UINTPTR_MAX};
static_assert(std::atomic<uintptr_t>::is_always_lock_free, "the guard needs lock-free atomics");
static struct sigaction previous_sigbus;

static void on_sigbus(int, siginfo_t *info, void *)
{
    int saved_errno = errno;
    uintptr_t begin = guard_begin.load();
    uintptr_t end = guard_end.load();
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    // Only a page of ours that could not be read; a hardware memory error
    // (BUS_MCEERR_*) or a fault elsewhere is no short file.
    bool ours = info->si_code == BUS_ADRERR && address >= begin && address < end;
    uintptr_t page = address & ~(guard_page.load() - 1);
    char *page_start = static_cast<char *>(info->si_addr) - (address - page);
    if (!ours || mmap(page_start, end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                      -1, 0) == MAP_FAILED) {
        // Not ours, or no way round it: the load faults again and the
        // default action ends the process.
        signal(SIGBUS, SIG_DFL);
        errno = saved_errno;
        return;
    }
    uintptr_t offset = page - begin;
    uintptr_t lowest = guard_fault.load();
    while (offset < lowest && !guard_fault.compare_exchange_weak(lowest, offset)) {
    }
    errno = saved_errno;
}

static void guard_remove()
{
    sigaction(SIGBUS, &previous_sigbus, nullptr);
    guard_begin = 0;
    guard_end = 0;
    guard_fault = UINTPTR_MAX;
}

bool input_may_be_mapped(uint64_t size)
{
    return size >= map_min;
}

void *input_memory_alloc(size_t bytes)
{
    // Memory of its own, page-aligned, so that a file can be mapped over
    // its start.
    void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void input_memory_free(void *memory, size_t bytes)
{
    if (guard_end != 0 && reinterpret_cast<uintptr_t>(memory) == guard_begin)
        guard_remove();
    munmap(memory, bytes);
}

bool map_input(FILE *in, void *memory, uint64_t length)
{
    if (!input_may_be_mapped(length) || guard_end != 0)
        return false;
    int fd = fileno(in);

    struct sigaction guard;
    memset(&guard, 0, sizeof guard);
    guard.sa_sigaction = on_sigbus;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    guard_page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    guard_begin = reinterpret_cast<uintptr_t>(memory);
    guard_end = guard_begin + static_cast<size_t>(length);
    guard_fault = UINTPTR_MAX;
    if (sigaction(SIGBUS, &guard, &previous_sigbus) != 0) {
        guard_begin = guard_end = 0;
        return false;
    }

    // The file may be shorter than its listing by now: pages past its end
    // fault like any other page that cannot be read.
    void *mapped = mmap(memory, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE | MAP_FIXED,
                        fd, 0);
    if (mapped == MAP_FAILED) {
        guard_remove();
        // A failed fixed mapping may have taken the buffer's memory with
        // it; the caller reads into the buffer next, so it must be there.
        if (mmap(memory, static_cast<size_t>(length), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            abort();
        return false;
    }
    madvise(memory, static_cast<size_t>(length), MADV_SEQUENTIAL);
    return true;
}

uint64_t mapped_length_kept(FILE *in, uint64_t length)
{
    if (guard_end == 0)
        return length;
    uint64_t kept = length;
    uintptr_t fault = guard_fault.load();
    if (fault != UINTPTR_MAX) {
        uintptr_t page = guard_page.load();
        uint64_t trusted = fault >= page ? fault - page : 0;
        if (trusted < kept)
            kept = trusted;
    }
    struct stat st;
    if (fstat(fileno(in), &st) == 0 && static_cast<uint64_t>(st.st_size) < kept)
        kept = static_cast<uint64_t>(st.st_size);
    return kept;
}
