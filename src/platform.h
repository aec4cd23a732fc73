// What the program needs from its operating system: a safe start, the
// directory search that finds the input, and its files on the system's own
// handles: opened, read, written, cut and closed, with no stream of the C
// library in between. Each OS has one complete implementation of this
// header in its own source file (platform_posix.cpp, platform_windows.cpp);
// CMake picks one.
#ifndef DROMLISH_PLATFORM_H
#define DROMLISH_PLATFORM_H

#include <cstddef>
#include <cstdint>

// File names as the platform holds them, an open file as it hands it out,
// and the program's entry point, which gets its arguments as names: bytes
// and descriptors on POSIX (main); on Windows UTF-16 (wmain, from the wide
// command line), so that a name the code page lacks reaches the search as
// itself, not as '?', and HANDLEs.
#ifdef _WIN32
typedef wchar_t name_char;
typedef void *os_file;
#define DROMLISH_MAIN wmain
#else
typedef char name_char;
typedef int os_file;
#define DROMLISH_MAIN main
#endif

// How a step that can run out of memory ended.
enum step_result {
    step_done,
    step_failed,     // for a reason of the step's own (see each step)
    step_no_memory,  // memory, or another resource of the system, ran out
};

// Makes the process safe to open files in, before anything is opened:
// standard input, output and error are open (on the null device where the
// caller left one closed, so that no file of ours can take its place), and
// a write to a pipe nobody reads, or past a file-size limit, is an ordinary
// write error rather than a signal that ends the process. False when that
// cannot be arranged.
bool platform_start();

// What stands at a path, or under an open file.
enum file_kind {
    file_absent,   // nothing: no file can stand there
    file_unknown,  // something may, but what cannot be asked
    file_disk,     // a file on a disk, or a disk itself (a block device): it
                   // has an identity, and a file keeps a length and can be cut
    file_stream,   // anything else: a pipe, a FIFO, a character device, a
                   // directory
};

// What the program knows of a file, asked once when it is opened.
struct file_info {
    file_kind kind;
    // A file on a disk that keeps a length and can be cut: a regular file,
    // not a disk itself.
    bool regular;
    // Its length when it was opened, as the system lists it; 0 for anything
    // but a file on a disk.
    uint64_t length;
    // Names the file whatever path leads to it (links, letter case, short
    // names), equal for one file and different for two, as far as the
    // system can tell (see each platform). A disk file without one
    // (`identified` false) cannot be told from any other. Pipes and devices
    // have one where the system gives it.
    bool identified;
    uint64_t identity[3];
};

// True when two identified files have one identity.
inline bool same_identity(const file_info *a, const file_info *b)
{
    return a->identified && b->identified && a->identity[0] == b->identity[0] &&
           a->identity[1] == b->identity[1] && a->identity[2] == b->identity[2];
}

// The platform's own record of the search and the file it found.
struct dir_search;

// The first directory entry that matches the argument, filled by
// find_input: all the driver sees of it is its size; the rest is the
// platform's (found_name, found_entry_is, open_input).
struct input_entry {
    // Size in bytes from the directory listing, taken at the lookup.
    uint64_t size;
    // The open directory search that produced the entry.
    dir_search *search;
};

// Looks `pattern` up: a directory part (may be empty) followed by a last
// component that may hold the wildcards '*' and '?'; only the first match
// is used. On a match fills `entry` (its size, and the open search it keeps
// until end_search) and returns step_done. step_failed for every other
// failure of the search: no match, a missing or unreadable directory, a
// pattern the platform refuses. step_no_memory when the search ran out of
// memory: that is no "nothing found". `pattern` must outlive the entry.
step_result find_input(const name_char *pattern, input_entry *entry);

// Ends the search of find_input, and with it the entry.
void end_search(input_entry *entry);

// The entry's name exactly as the directory lists it, with no directory
// part. Nothing in a run shows it; the tests check it.
const name_char *found_name(const input_entry *entry);

// True when the entry that the search found is `other`, a name in the
// current directory, as far as can be told before either is opened: it is
// listed under that name in the current directory (names compared as the
// platform compares them), or it and `other` both exist and have one
// identity, whatever their kind, however they are reached (see each
// platform for what it can identify without opening a file). On Windows
// two files whose listings agree and both say 0 bytes are taken for one,
// unopened: under Wine a FIFO lists so, and opening it would take its
// reader's place.
bool found_entry_is(const input_entry *entry, const char *other);

// Opens the file that the search found, read only, and tells what it is.
// step_failed when it cannot be opened (a directory counts as a file that
// cannot be opened); `info` then tells, as far as can be seen, what stands
// in its place.
step_result open_input(const input_entry *entry, os_file *in, file_info *info);

// Reads what is there, up to `count` bytes, with one request to the system:
// the bytes of a pipe are handed on as they arrive. Returns how many
// arrived, 0 at the end of the file; sets `*failed` on a read error. A read
// cut short by a signal before any byte arrived is asked again, but not
// for ever: one that the system interrupts 1,000 times in a row (a file
// system can answer so) is a read error.
size_t read_file(os_file in, void *bytes, size_t count, bool *failed);

// Opens `name` for writing, creating it when it is missing but keeping what
// it holds (it is emptied only once it is known not to be the input), at
// its start, and tells what it is. step_failed when it cannot be opened.
step_result open_output_file(const char *name, os_file *out, file_info *info);

// Writes up to `count` bytes with one request to the system and returns
// how many reached the file, which may be fewer, or none; sets `*failed` on
// a write error. What the system reports written before an error is
// counted too. A write cut short by a signal before any byte was written is
// asked again, up to 1,000 times in a row, as a read is.
size_t write_file(os_file out, const void *bytes, size_t count, bool *failed);

// Cuts the file on a disk under `f` to `length` bytes. Where the next write
// goes afterwards is not said: the file is cut before anything is written
// (emptied, at its start), or just before it is closed (abandoned). False
// when that fails. On Windows a file that a read finds ending at `length`
// already is not cut (the system's cut to a file's own length writes a
// byte past it, and may leave it there), a cut counts as made once a read
// finds the file's end at `length`, where the file can be read, and a cut
// that fails, which tells no reason, is asked again, up to 1,000 times in
// all, whatever the error. On POSIX systems the system's cut is asked once:
// its error is the file system's answer.
bool cut_file(os_file f, uint64_t length);

// Closes a file of ours. False when the system reports an error, which for
// a file just written may mean that bytes it took never reached the disk.
bool close_file(os_file f);

#endif
