// What the program needs from its operating system: a safe start, the
// directory search, opening and reading the input, and opening, cutting
// and identifying the output. Each OS has one complete implementation of
// this header in its own source file (platform_posix.cpp,
// platform_windows.cpp); CMake picks one.
#ifndef DROMLISH_PLATFORM_H
#define DROMLISH_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Makes the process safe to open files in, before anything is opened:
// standard input, output and error are open (on the null device where the
// caller left one closed, so that no file of ours can take its place), and
// a write to a pipe nobody reads is an ordinary write error rather than a
// signal that ends the process. False when that cannot be arranged.
bool platform_start();

// An open directory search. It stays open from the lookup to the end of
// the run, as the platform's own search handle would; the file it found is
// opened through it.
struct dir_search;

// Looks `pattern` up: a directory part (may be empty) followed by a last
// component that may hold the wildcards '*' and '?'. On a match, stores
// the entry's own name (no directory part) in `name`, its size in bytes as
// the listing gives it in `size`, and the open search in `search`, and
// returns true. Returns false for every failure of the search: no match, a
// missing directory, a pattern the platform refuses, a name that does not
// fit `name_size`. `pattern` must outlive the search.
bool dir_search_first(const char *pattern, dir_search **search, char *name, size_t name_size,
                      uint64_t *size);

// Ends a search from dir_search_first; null is allowed.
void dir_search_end(dir_search *search);

// Opens the file that the search found under `name`, read only, in binary
// mode. Null when it cannot be opened; a directory counts as a file that
// cannot be opened.
FILE *open_found_file(const dir_search *search, const char *name);

// True for a regular file: one that keeps a length, can be cut and can be
// mapped. Pipes, FIFOs and devices are not.
bool is_regular_file(FILE *f);

// Reads what is there, up to `count` bytes, with one request to the system
// (no stream buffering in between): the bytes of a pipe are handed on as
// they arrive. Returns how many arrived, 0 at the end of the file; sets
// `*failed` on a read error.
size_t read_file_bytes(FILE *in, void *bytes, size_t count, bool *failed);

// Puts the next read at `offset` bytes from the start of a regular file.
bool seek_file(FILE *in, uint64_t offset);

// Opens `name` for writing in binary mode, creating it when it is missing
// but keeping what it holds: it is cut only once it is known not to be the
// input (cut_file). Null when that fails.
FILE *open_output_file(const char *name);

// Writes out what the stream holds, cuts the regular file to `length`
// bytes and puts the stream at its end. False when any of that fails.
bool cut_file(FILE *f, uint64_t length);

// True when both open files are one and the same file, however they were
// reached (links, letter case, short names).
bool same_open_file(FILE *a, FILE *b);

// True when the file that the search found under `name` and the file
// `other` (a name in the current directory) both exist and are one and the
// same, however they are reached; asked before either is opened.
bool found_file_is(const dir_search *search, const char *name, const char *other);

// Closes the stream and cuts the regular file to at most `length` bytes:
// nothing the stream still held past that reaches the file, even where
// writing it out fails. False when the file could not be cut.
bool discard_file(FILE *f, uint64_t length);

#endif
