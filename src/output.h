// The output file "vesk.raw": opened, emptied once it is known not to be
// the input, filled from its buffer by a write loop that counts what
// reached the file, and closed; or, after a failure, abandoned. What goes
// into the buffer is the conversion's (convert.h); the packing of the
// pixels lives in pack_pixel.h (the format) and pack_block.h (many at
// once).
#ifndef DROMLISH_OUTPUT_H
#define DROMLISH_OUTPUT_H

#include <cstddef>
#include <cstdint>

#include "platform.h"

// The output file, always in the current working directory.
extern const char output_name[];  // "vesk.raw"

// The packed pixels wait in a buffer of this many bytes, which goes to the
// file in one write once it is full, and at the close with what it holds.
// Whole packed pixels fill it exactly (convert.cpp).
enum { output_block_bytes = 2 * 64 * 1024 };
static_assert(output_block_bytes % 2 == 0, "the buffer holds whole packed pixels");

struct output_file {
    os_file file;
    file_info info;
    // The buffer, output_block_bytes long, in `memory` of its own; its
    // first `buffered` bytes are not yet handed to the system.
    uint8_t *block;
    void *memory;
    size_t buffered;
    uint64_t reached;  // bytes the system reported written to the file
    // The file listed no bytes when it was emptied, so it was not cut then:
    // it is cut at the close to what was written, in case the listing
    // was behind what the file holds.
    bool cut_at_close;
};

// Takes the buffer and opens "vesk.raw" for writing, creating it when it
// is missing but keeping what it holds until empty_output. step_no_memory
// when the buffer cannot be had: nothing is opened then.
step_result open_output(output_file *out);

// Empties the output file, once it is known not to be the input. A pipe
// or a device has nothing to empty. False when that fails.
bool empty_output(output_file *out);

// Hands what the buffer holds to the system until every byte of it is
// written, going on after a short write; the buffer is then empty. False
// when the system reported an error, or took no byte of a write.
bool flush_output(output_file *out);

// Writes out what the buffer still holds, cuts the file where it may hold
// more than was written, closes it and lets the buffer go. False when that
// fails; where writing out failed, the output is abandoned keeping its
// whole pixels.
bool close_output(output_file *out);

// What an abandoned output keeps.
enum output_kept {
    kept_untouched,     // the file as it was: it may be the input
    kept_whole_pixels,  // the whole pixels of what reached it
    kept_nothing,       // no pixels: the file is left empty
};

// Ends the output after a failure: drops what the buffer holds, so that
// nothing more reaches the file, the pipe or the device, cuts a file on a
// disk to what `kept` says, closes it and lets the buffer go. False when
// the cut failed: the file then holds every byte that reached it, a prefix
// of the conversion whose last pixel may be half written.
bool abandon_output(output_file *out, output_kept kept);

#endif
