// What the program needs from its operating system for the input file:
// the directory search, file identity and memory for the input buffer.
// Each OS has one complete implementation of this header in its own
// source file (platform_posix.cpp, platform_windows.cpp); CMake picks one.
#ifndef DROMLISH_PLATFORM_H
#define DROMLISH_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// An open directory search. It stays open from the lookup to the end of
// the run, as the platform's own search handle would.
struct dir_search;

// Looks `pattern` up: a directory part (may be empty) followed by a last
// component that may hold the wildcards '*' and '?'. On a match, stores in
// `path` the file to open (the directory part joined with the entry's
// name), in `name_offset` where the entry's own name starts in `path`, in
// `size` the entry's size in bytes as the listing gives it, and in
// `search` the open search (may be null where the platform needs none),
// and returns true. Returns false for every failure of the search: no
// match, a missing directory, a pattern the platform refuses, a path that
// does not fit `path_size`.
bool dir_search_first(const char *pattern, dir_search **search, char *path,
                      size_t path_size, size_t *name_offset, uint64_t *size);

// Ends a search from dir_search_first; null is allowed.
void dir_search_end(dir_search *search);

// True when both names exist and lead to the same file, whatever the names
// (links, letter case, short names). False when either cannot be reached.
bool same_file(const char *path_a, const char *path_b);

// Memory for the input buffer, `bytes` long (at least 1). Returns null when
// the memory cannot be had. Freed with input_memory_free and the same size.
void *input_memory_alloc(size_t bytes);
void input_memory_free(void *memory, size_t bytes);

// Loads the file's first bytes, up to `size`, into memory from
// input_memory_alloc(size + 1) by mapping the file over its start instead
// of copying, where the platform and the file allow; stores in `delivered`
// how many bytes the file holds of them. Returns false, with the memory
// untouched, when the file is not mapped (too small to pay, not a regular
// file, or a platform that copies); the caller then reads it.
bool input_memory_map(FILE *in, void *memory, uint64_t size, uint64_t *delivered);

// How many of the `delivered` bytes from input_memory_map are still the
// file's own after the memory has been read: a mapped file that shrank in
// the meantime shows zeros for the bytes it lost. Returns `delivered` for
// memory that was not mapped.
uint64_t input_memory_kept(FILE *in, uint64_t delivered);

#endif
