// What "vesk.raw" must hold for given input bytes, pixel by pixel from
// pack_pixel; a final group of one or two bytes gives nothing.
#ifndef DROMLISH_TESTS_EXPECTED_OUTPUT_H
#define DROMLISH_TESTS_EXPECTED_OUTPUT_H

#include <cstdint>
#include <string>

#include "pack_pixel.h"

inline std::string converted(const std::string &in)
{
    std::string out;
    for (size_t i = 0; i + 3 <= in.size(); i += 3) {
        packed_pixel p = pack_pixel(static_cast<uint8_t>(in[i]), static_cast<uint8_t>(in[i + 1]),
                                    static_cast<uint8_t>(in[i + 2]));
        out += static_cast<char>(p.high);
        out += static_cast<char>(p.low);
    }
    return out;
}

#endif
