// Where the build maps no input (the default, and Windows): every input is
// read in pieces, and needs no memory of its own.
#include "mapped_input.h"

bool input_may_be_mapped(uint64_t)
{
    return false;
}

// Never asked for: no input may be mapped.
void *input_memory_alloc(size_t)
{
    return nullptr;
}

void input_memory_free(void *, size_t)
{
}

bool map_input(FILE *, void *, uint64_t)
{
    return false;
}

uint64_t mapped_length_kept(FILE *, uint64_t length)
{
    return length;
}
