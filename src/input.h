// Input loading: the bytes of the input file handed out piece by piece as
// they are read. The lookup that finds it and its entry are the
// platform's (find_input and input_entry in platform.h).
#ifndef DROMLISH_INPUT_H
#define DROMLISH_INPUT_H

#include <cstddef>
#include <cstdint>

#include "platform.h"

// A read asks for this much at most: whole pixels, a few of the output's
// conversion blocks.
enum { input_piece_bytes = 3 << 17 };
static_assert(input_piece_bytes % 3 == 0, "a piece holds whole pixels");

// The memory pieces are read into: one piece, aligned for the copy into it
// (several times slower on some CPUs into memory aligned to less than 64
// bytes), with room before it for the one or two bytes of an incomplete
// pixel carried over from the read before. Null when it cannot be had.
uint8_t *alloc_input_buffer();
void free_input_buffer(uint8_t *buffer);

// Reading the input through the buffer, one piece at a time, each handed
// out as it arrives, in constant memory. A file on a disk gives at most the
// bytes its listing counted; a stream (a pipe, a FIFO, a device, or a file
// that lists 0 bytes, as /proc files do) is read to its end, whatever it
// delivers. Every piece is whole pixels: the one or two bytes of a pixel
// that a read left incomplete wait for the next read, and are dropped at
// the end.
struct input_reader {
    os_file in;
    uint8_t *read_at;           // where every read lands: aligned, in the buffer
    uint64_t limit;             // bytes the listing counted; UINT64_MAX for a stream
    uint64_t taken;             // bytes read so far, whole pixels or not
    size_t carried;             // bytes of an incomplete pixel, to go before read_at
    const uint8_t *carry_from;  // where they are until then
    bool at_end;
};

enum input_status {
    input_bytes,   // `bytes` holds `count` more bytes of the file
    input_done,    // the end of the file, or of what the listing counted
    input_failed,  // a read error
};

struct input_piece {
    input_status status;
    const uint8_t *bytes;
    size_t count;
};

// Starts reading `in`, described by `info`, for an entry that listed
// `size` bytes, through `buffer` from alloc_input_buffer.
void start_input(input_reader *reader, os_file in, const file_info *info, uint64_t size,
                 uint8_t *buffer);

// The next piece of the input. A piece stays valid until the next call.
input_piece next_input(input_reader *reader);

#endif
