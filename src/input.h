// Input lookup and loading: from the command-line argument to the bytes
// of one input file in memory.
#ifndef DROMLISH_INPUT_H
#define DROMLISH_INPUT_H

#include <cstdint>
#include <cstdio>

struct dir_search;

enum { input_path_max = 4096 };

// The first directory entry that matches the argument.
struct input_entry {
    // The file to open: the argument's directory part joined with the
    // entry's name.
    char path[input_path_max];
    // The entry's name exactly as the directory lists it, with no
    // directory part: the tail of `path`.
    const char *name;
    // Size in bytes from the directory listing, taken at the lookup.
    uint64_t size;
    // The open directory search that produced the entry.
    dir_search *search;
};

// Looks the argument up. Returns false when nothing is found, for any
// reason; the argument then produced no entry and nothing is open.
bool find_input(const char *pattern, input_entry *entry);

// A buffer for `size` bytes and one spare byte; null when that much memory
// cannot be had or the size cannot be expressed on this build.
uint8_t *alloc_input_buffer(uint64_t size);
void free_input_buffer(uint8_t *buffer, uint64_t size);

// True when the entry's file and the file `name` are one and the same,
// by identity: hard and symbolic links count, whatever their names.
bool input_is_file(const input_entry *entry, const char *name);

// Opens the entry's file read only, in binary mode. Returns null when it
// cannot be opened; a directory counts as a file that cannot be opened.
FILE *open_input(const input_entry *entry);

// Reads up to `size` bytes from the start of the file into the buffer and
// stores in `delivered` how many arrived; fewer arrive when the file is
// shorter than its listing said. Returns false on a read error (end of
// file is no error).
bool read_input(FILE *in, uint8_t *buffer, uint64_t size, uint64_t *delivered);

// How many of the delivered bytes are still the file's own once the buffer
// has been used: a file that shrank meanwhile has lost its tail. Equal to
// `delivered` unless the file changed while it was being read.
uint64_t input_bytes_kept(FILE *in, uint64_t delivered);

void end_search(input_entry *entry);
void close_input(FILE *in);

#endif
