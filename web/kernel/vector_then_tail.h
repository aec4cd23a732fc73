// The loop of every SIMD variant of a pixel operation: whole vectors of
// width items (pixels, or bytes) first, then the items left over one at a
// time by the reference's own code, so that a variant writes exactly what
// its reference writes for any count.
#ifndef DROMLISH_VECTOR_THEN_TAIL_H
#define DROMLISH_VECTOR_THEN_TAIL_H

#include <cstddef>

// vector(i) for i = 0, width, 2 × width, ... while a whole vector fits in
// count, then tail(i) for each i left.
template <size_t width, typename vector_fn, typename tail_fn>
inline void vector_then_tail(size_t count, vector_fn vector, tail_fn tail)
{
    size_t i = 0;
    for (; i + width <= count; i += width)
        vector(i);
    for (; i < count; ++i)
        tail(i);
}

#endif
