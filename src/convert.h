// Pixel packing and the output file.
#ifndef DROMLISH_CONVERT_H
#define DROMLISH_CONVERT_H

#include <cstdint>
#include <cstdio>

// The output file, always in the current working directory.
extern const char output_name[];  // "vesk.raw"

// Opens the output file for writing in binary mode: creates it, or cuts an
// existing one to length zero. Returns null when that fails.
FILE *open_output();

// Converts the first n bytes of `in`, every whole group of three bytes,
// into the output stream; a final group of one or two bytes is dropped.
// Returns false when the stream did not take every byte.
bool convert_buffer(const uint8_t *in, uint64_t n, FILE *out);

// Cuts the output back to the pixels of the first n input bytes, for an
// input that turned out shorter than what was converted. Returns false
// when that fails.
bool cut_output(FILE *out, uint64_t n);

// Writes out what the stream still holds and closes the file. Returns
// false when either fails (a full disk shows up here for small outputs).
bool close_output(FILE *out);

#endif
