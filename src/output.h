// The output file "vesk.raw": opened, emptied once it is known not to be
// the input, filled with the packed pixels of the input's pieces, and
// closed; or, after a failure, abandoned. The packing of the pixels lives
// in pack_pixel.h (the format) and pack_block.h (many at once).
#ifndef DROMLISH_OUTPUT_H
#define DROMLISH_OUTPUT_H

#include <cstdint>
#include <cstdio>

#include "platform.h"

// The output file, always in the current working directory.
extern const char output_name[];  // "vesk.raw"

// The conversion hands the stream blocks of this many pixels, and the
// stream has a buffer of the same size: a whole block that finds the buffer
// empty goes to the file in one write of its own, pieces are gathered into
// writes of a block, and a small output waits in the buffer until the
// close.
enum { output_block_pixels = 64 * 1024 };

struct output_file {
    FILE *stream;
    file_info info;
    uint64_t written;  // bytes handed to the stream so far
};

// Opens "vesk.raw" for writing in binary mode, creating it when it is
// missing but keeping what it holds until empty_output.
step_result open_output(output_file *out);

// Empties the output file, once it is known not to be the input. A pipe
// or a device has nothing to empty. False when that fails.
bool empty_output(output_file *out);

// Packs every whole pixel of the `n` bytes at `in` into the output; `n` is
// a multiple of 3. False when the stream did not take every byte.
bool write_output(output_file *out, const uint8_t *in, size_t n);

// Writes out what the stream still holds and closes the file. False when
// that fails; where writing out failed, the output is abandoned keeping its
// whole pixels.
bool close_output(output_file *out);

// What an abandoned output keeps.
enum output_kept {
    kept_untouched,     // the file as it was: it may be the input
    kept_whole_pixels,  // the whole pixels of what reached it
    kept_nothing,       // no pixels: the file is left empty
};

// Ends the output after a failure: closes it without writing out what the
// stream still holds, so that nothing more reaches it, and leaves the file
// with what `kept` says.
void abandon_output(output_file *out, output_kept kept);

#endif
