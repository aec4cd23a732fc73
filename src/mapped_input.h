// A large regular input mapped instead of read, with the memory it is
// mapped over and the guard that keeps a mapped file that fails or shrinks
// from ending the process. Built where the build maps its input
// (mapped_input_posix.cpp, -DDROMLISH_MAP_INPUT=ON); elsewhere
// (mapped_input_none.cpp: the default, and Windows) nothing is ever mapped.
#ifndef DROMLISH_MAPPED_INPUT_H
#define DROMLISH_MAPPED_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// True when a regular file listed with `size` bytes may be mapped whole:
// only such an input needs memory for all of its bytes. Any other input is
// read in pieces and needs none beyond a piece.
bool input_may_be_mapped(uint64_t size);

// Memory to map an input over, `bytes` long. Null when the memory cannot
// be had. Freed with input_memory_free and the same size, which also ends
// a mapping over it.
void *input_memory_alloc(size_t bytes);
void input_memory_free(void *memory, size_t bytes);

// Maps the first `length` bytes of the regular file `in` over `memory`
// (from input_memory_alloc, at least length + 1 bytes), where that pays and
// the build maps at all. The pages are read in as they are first touched,
// with the kernel reading ahead. Returns false, the memory untouched, when
// the file is not mapped; the caller then reads it.
bool map_input(FILE *in, void *memory, uint64_t length);

// How many of the first `length` mapped bytes are still the file's own, as
// a prefix: all of them, unless a page could not be read since map_input
// (the file had ended there, or a read error) or the file is now shorter.
// A page that faulted drags the one before it along: where the file was cut
// inside a page, the rest of that page read as zeros.
uint64_t mapped_length_kept(FILE *in, uint64_t length);

#endif
