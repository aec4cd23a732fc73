// The output file: opening "vesk.raw", converting pieces of the input into
// it, cutting it back and closing it. The packing of the pixels themselves
// lives in pack_pixel.h (the format) and pack_block.h (many at once).
#ifndef DROMLISH_CONVERT_H
#define DROMLISH_CONVERT_H

#include <cstdint>
#include <cstdio>

// The output file, always in the current working directory.
extern const char output_name[];  // "vesk.raw"

// Opens the output file for writing in binary mode, creating it when it is
// missing but keeping what it holds until empty_output. Returns null when
// that fails.
FILE *open_output();

// Cuts the output file to length zero, once it is known not to be the
// input. A pipe or a device has nothing to cut. Returns false when that
// fails.
bool empty_output(FILE *out);

// True when bytes already written can be taken back (cut_output): the
// output is a file that can be cut, not a pipe or a device.
bool output_takes_back(FILE *out);

// Converts the first n bytes of `in`, every whole group of three bytes,
// into the output stream; a final group of one or two bytes is dropped.
// Returns false when the stream did not take every byte.
bool convert_buffer(const uint8_t *in, uint64_t n, FILE *out);

// Cuts the output back to the pixels of the first n input bytes, for input
// bytes that turned out not to be the file's after they were converted.
// Returns false when that fails, as it must for a pipe or a device, which
// cannot take back what they were given.
bool cut_output(FILE *out, uint64_t n);

// Closes the output after a failure, keeping no more than the pixels of
// the first n input bytes: nothing the stream still held past them reaches
// the file.
void discard_output(FILE *out, uint64_t n);

// Writes out what the stream still holds and closes the file. Returns
// false when either fails (a full disk shows up here for small outputs).
bool close_output(FILE *out);

#endif
