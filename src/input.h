// Input lookup and loading: from the command-line argument to the bytes
// of one input file, handed out piece by piece as they are read.
#ifndef DROMLISH_INPUT_H
#define DROMLISH_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct dir_search;

enum { input_name_max = 512 };

// The first directory entry that matches the argument.
struct input_entry {
    // The entry's name exactly as the directory lists it, with no
    // directory part.
    char name[input_name_max];
    // Size in bytes from the directory listing, taken at the lookup.
    uint64_t size;
    // The open directory search that produced the entry; the file is
    // opened through it.
    dir_search *search;
};

// Looks the argument up. Returns false when nothing is found, for any
// reason; the argument then produced no entry and nothing is open. The
// argument must outlive the entry.
bool find_input(const char *pattern, input_entry *entry);

// Memory to read an input listed with `size` bytes: one piece for an input
// read in pieces, whatever its size; room for all of it and a spare byte
// for one that may be mapped whole, where that can be had. Null only when
// no memory at all can be had for the input.
uint8_t *alloc_input_buffer(uint64_t size);
void free_input_buffer(uint8_t *buffer, uint64_t size);

// Opens the entry's file read only, in binary mode. Returns null when it
// cannot be opened; a directory counts as a file that cannot be opened.
FILE *open_input(const input_entry *entry);

// Reading the input, in one of two ways chosen by start_input:
// - a large regular file is mapped over the buffer and handed out in
//   windows of the mapping while the kernel reads ahead;
// - any other input (all of them where the build maps none) is read in
//   pieces through a buffer of one piece, each handed out as it arrives, in
//   constant memory; a stream (a pipe, a FIFO, a device, or a file that
//   lists 0 bytes, as /proc files do) is read to its end, whatever it
//   delivers.
// A regular file gives at most the bytes its listing counted; a stream is
// read to its end. Every piece is whole pixels: the one or two bytes of a
// pixel that a read left incomplete wait for the next read, and are dropped
// at the end.
enum input_route { route_mapped, route_read };

struct input_reader {
    FILE *in;
    input_route route;
    uint8_t *buffer;    // the mapped input, or where pieces are read to
    uint64_t limit;     // bytes the listing counted; UINT64_MAX for a stream
    uint64_t handed;    // bytes of the file handed out so far, whole pixels
    uint8_t carry[2];   // an incomplete pixel waiting for its last bytes
    size_t carried;
    bool at_end;
};

enum input_status {
    input_bytes,      // `bytes` holds `count` more bytes of the file
    input_retracted,  // bytes already handed out were not the file's: keep
                      // only the first `count`; the next call goes on from
                      // there
    input_done,       // the end of the file, or of what the listing counted
    input_failed,     // a read error
};

struct input_piece {
    input_status status;
    const uint8_t *bytes;
    uint64_t count;
};

// Starts reading `in` for an entry that listed `size` bytes, with the
// buffer from alloc_input_buffer(size). A mapped file may have to take back
// bytes already converted (input_retracted), so it is mapped only when the
// output can take them back (`output_takes_back`: a file that can be cut,
// not a pipe or a device); else it is read.
void start_input(input_reader *reader, FILE *in, uint8_t *buffer, uint64_t size,
                 bool output_takes_back);

// The next piece of the input. A piece stays valid until the next call.
input_piece next_input(input_reader *reader);

// How many of the bytes handed out so far are known to be the file's own,
// as a prefix: all of them for an input that is read; for a mapped one, up
// to the first that turned out not to be.
uint64_t input_bytes_real(input_reader *reader);

void end_search(input_entry *entry);
void close_input(FILE *in);

#endif
