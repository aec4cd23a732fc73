// The output file "vesk.raw": opened, emptied once it is known not to be
// the input, filled with the packed pixels of the input's pieces, and
// closed; or, after a failure, abandoned. The packing of the pixels lives
// in pack_pixel.h (the format) and pack_block.h (many at once).
#ifndef DROMLISH_OUTPUT_H
#define DROMLISH_OUTPUT_H

#include <cstddef>
#include <cstdint>

#include "platform.h"

// The output file, always in the current working directory.
extern const char output_name[];  // "vesk.raw"

// The packed pixels wait in a buffer of this many pixels, which goes to the
// file in one write once it is full, and at the close with what it holds.
// The conversion packs straight into it.
enum { output_block_pixels = 64 * 1024 };

struct output_file {
    os_file file;
    file_info info;
    size_t buffered;  // bytes in the buffer, not yet handed to the system
    uint64_t reached;  // bytes the system reported written to the file
};

// Opens "vesk.raw" for writing, creating it when it is missing but keeping
// what it holds until empty_output.
step_result open_output(output_file *out);

// Empties the output file, once it is known not to be the input. A pipe
// or a device has nothing to empty. False when that fails.
bool empty_output(output_file *out);

// Packs every whole pixel of the `n` bytes at `in` into the output; `n` is
// a multiple of 3. False when writing failed: the system reported an
// error, or took no byte of a write.
bool write_output(output_file *out, const uint8_t *in, size_t n);

// Writes out what the buffer still holds and closes the file. False when
// that fails; where writing out failed, the output is abandoned keeping its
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
// disk to what `kept` says, and closes it. False when the cut failed: the
// file then holds every byte that reached it, a prefix of the conversion
// whose last pixel may be half written.
bool abandon_output(output_file *out, output_kept kept);

#endif
