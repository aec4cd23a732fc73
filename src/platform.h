// What the program needs from its operating system: a safe start, the
// directory search that finds the input, opening and reading the input,
// and opening, cutting and closing the output. Each OS has one complete
// implementation of this header in its own source file (platform_posix.cpp,
// platform_windows.cpp); CMake picks one.
#ifndef DROMLISH_PLATFORM_H
#define DROMLISH_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The entry that find_input fills (input.h).
struct input_entry;

// File names as the platform holds them, and the program's entry point,
// which gets its arguments in them: bytes on POSIX (main); UTF-16 on
// Windows (wmain, from the wide command line), so that a name the code
// page lacks reaches the search as itself, not as '?'.
#ifdef _WIN32
typedef wchar_t name_char;
#define DROMLISH_MAIN wmain
#else
typedef char name_char;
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

// What the program knows of an open file, asked once when it is opened.
struct file_info {
    // A regular file: it keeps a length and can be cut. Pipes, FIFOs and
    // devices are not.
    bool regular;
    // Its length when it was opened; 0 for anything but a regular file.
    uint64_t length;
    // Names the file whatever path leads to it (links, letter case, short
    // names): equal for one file, different for two. Files without a known
    // identity (`identified` false) cannot be told apart from any other.
    bool identified;
    uint64_t identity[3];
};

// True when two open files are one and the same, however they were reached.
// Files that cannot be told apart count as one.
bool same_file(const file_info *a, const file_info *b);

// Looks `pattern` up: a directory part (may be empty) followed by a last
// component that may hold the wildcards '*' and '?'; only the first match
// is used. On a match fills `entry` (its name and size, and the open search
// it keeps until end_search) and returns step_done. On Windows the entry's
// name is the listed UTF-16 name in UTF-8, to show; the file is opened by
// the UTF-16 name itself. step_failed for every
// other failure of the search: no match, a missing or unreadable directory,
// a pattern the platform refuses. step_no_memory when the search ran out of
// memory: that is no "nothing found". `pattern` must outlive the entry.
step_result find_input(const name_char *pattern, input_entry *entry);

// Ends the search of find_input, and with it the entry.
void end_search(input_entry *entry);

// True when the file that the search found and the file `other` (a name in
// the current directory) both exist and are one and the same, however they
// are reached; asked before either is opened.
bool found_file_is(const input_entry *entry, const char *other);

// Opens the file that the search found, read only, in binary mode, and
// tells what it is. step_failed when it cannot be opened (a directory counts
// as a file that cannot be opened); `info` then tells, where that can be
// seen, what stands in its place (nothing at all: identified as no file).
step_result open_input(const input_entry *entry, FILE **in, file_info *info);

// Reads what is there, up to `count` bytes, with one request to the system
// (no stream buffering in between): the bytes of a pipe are handed on as
// they arrive. Returns how many arrived, 0 at the end of the file; sets
// `*failed` on a read error.
size_t read_input_bytes(FILE *in, void *bytes, size_t count, bool *failed);

// Opens `name` for writing in binary mode, creating it when it is missing
// but keeping what it holds (it is emptied only once it is known not to be
// the input), and tells what it is. step_failed when it cannot be opened.
step_result open_output_file(const char *name, FILE **out, file_info *info);

// Cuts the regular file under the stream `f` to `length` bytes; what the
// stream still holds is not written out, and its position is not moved:
// the file is cut before anything is written (emptied), or just before the
// stream is closed (abandoned). False when that fails.
bool cut_file(FILE *f, uint64_t length);

// The length the regular file under `f` has now. False when it cannot be
// asked.
bool file_length(FILE *f, uint64_t *length);

// Closes the stream without writing out what it still holds: after a
// failure nothing more reaches the file, the pipe or the device.
void close_unwritten(FILE *f);

#endif
