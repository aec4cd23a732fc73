// The input buffer where the build maps no input (Windows, and the
// copy-only build): plain heap memory, always read into.
#include "mapped_input.h"

#include <cstdlib>

void *input_memory_alloc(size_t bytes)
{
    return malloc(bytes);
}

void input_memory_free(void *memory, size_t)
{
    free(memory);
}

bool map_input(FILE *, void *, uint64_t)
{
    return false;
}

uint64_t mapped_length_kept(FILE *, uint64_t length)
{
    return length;
}
