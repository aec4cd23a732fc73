// What "vesk.raw" must hold for given input bytes, written out here in a
// form of its own rather than through the program's pack_pixel: the pixel
// as one 16-bit number of 5, 6 and 5 levels, stored most significant byte
// first. A final group of one or two bytes gives nothing.
#ifndef DROMLISH_TESTS_EXPECTED_OUTPUT_H
#define DROMLISH_TESTS_EXPECTED_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

// The two bytes of one pixel, blue, green and red as they stand in the
// file: red's 32 levels count 2048 each, green's 64 count 32, blue's 32
// count 1.
inline void expected_pixel(uint8_t blue, uint8_t green, uint8_t red, uint8_t out[2])
{
    unsigned value = unsigned(red / 8) * 2048 + unsigned(green / 4) * 32 + unsigned(blue / 8);
    out[0] = static_cast<uint8_t>(value / 256);
    out[1] = static_cast<uint8_t>(value % 256);
}

// The bytes for `pixels` whole pixels from `in`.
inline std::string expected_bytes(const uint8_t *in, size_t pixels)
{
    std::string out(2 * pixels, '\0');
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t pair[2];
        expected_pixel(in[3 * i], in[3 * i + 1], in[3 * i + 2], pair);
        out[2 * i] = static_cast<char>(pair[0]);
        out[2 * i + 1] = static_cast<char>(pair[1]);
    }
    return out;
}

inline std::string converted(const std::string &in)
{
    return expected_bytes(reinterpret_cast<const uint8_t *>(in.data()), in.size() / 3);
}

#endif
