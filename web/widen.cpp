// The reference widening, one pixel at a time.
#include "widen.h"

void widen_scalar(const uint8_t *packed, size_t pixels, uint8_t *rgba)
{
    for (size_t p = 0; p < pixels; ++p)
        widen_pixel(packed + 2 * p, rgba + 4 * p);
}
