// What the SSSE3 and AVX2 kernels share, written once for any vector
// width: the byte shuffles that gather one channel of 16 pixels at a time
// from three 16-byte loads, and the arithmetic that makes each pixel's two
// bytes from its three channels.
//
// Included only by those kernel files. Nothing here names an instruction
// set: the arithmetic is in the compiler's vector extensions, always
// inlined into the kernel's own function, and so built for the instruction
// set that function names. Vectors pass by reference, so that no vector
// value crosses a call the way a vector of its width is passed without
// that instruction set.
#ifndef DROMLISH_PACK_BLOCK_X86_H
#define DROMLISH_PACK_BLOCK_X86_H

#include <cstdint>

// The shuffle masks for a vector of `lanes` bytes, 16 or 32: the shuffles
// stay within each 16-byte half, so each half gathers 16 pixels from the
// halves of the three loads, which hold 48 bytes. Lane j of a half takes
// byte 3j + channel of those 48, found in load (3j + channel) / 16; the
// other two loads give zero (0x80 in the mask).
template <int lanes>
struct gather_masks {
    alignas(lanes) uint8_t m[3][3][lanes];  // [channel][load][lane]
};

template <int lanes>
constexpr gather_masks<lanes> make_gather_masks()
{
    gather_masks<lanes> t{};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 3; ++v)
            for (int j = 0; j < lanes; ++j) {
                int i = 3 * (j % 16) + c - 16 * v;
                t.m[c][v][j] = static_cast<uint8_t>(i >= 0 && i < 16 ? i : 0x80);
            }
    return t;
}

// The two bytes of each pixel from its channels, lane by lane, as
// pack_pixel makes them: `bytes` is a vector of unsigned 8-bit lanes.
template <class bytes>
inline __attribute__((always_inline)) void pack_channels(const bytes &blue, const bytes &green,
                                                         const bytes &red, bytes *high, bytes *low)
{
    *high = (red & 0xF8) | (green >> 5);
    *low = ((green << 3) & 0xE0) | (blue >> 3);
}

#endif
