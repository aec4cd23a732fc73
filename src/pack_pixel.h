// One pixel, 24-bit blue-green-red in, 16-bit 5-6-5 out.
#ifndef DROMLISH_PACK_PIXEL_H
#define DROMLISH_PACK_PIXEL_H

#include <cstdint>

// The two bytes of a packed pixel in file order: the most significant
// byte first. Kept as two bytes so that no host-order 16-bit value ever
// reaches a file.
struct packed_pixel {
    uint8_t high;  // RRRRRGGG: red 7-3, green 7-5
    uint8_t low;   // GGGBBBBB: green 4-2, blue 7-3
};

// The three bytes of one input pixel in file order: blue, green, red. The
// low bits are cut off, never rounded.
inline packed_pixel pack_pixel(uint8_t blue, uint8_t green, uint8_t red)
{
    packed_pixel p;
    p.high = static_cast<uint8_t>((red & 0xF8u) | (green >> 5));
    p.low = static_cast<uint8_t>((((green >> 2) & 0x07u) << 5) | (blue >> 3));
    return p;
}

#endif
