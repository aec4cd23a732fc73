#include <gtest/gtest.h>

#include "case_names.h"
#include "pack_pixel.h"

namespace {

struct pixel_case {
    const char *name;
    uint8_t b0, b1, b2;  // blue, green, red as they stand in the file
    uint8_t high, low;   // the two output bytes in file order
};

class pack_pixel_test : public testing::TestWithParam<pixel_case> {};

TEST_P(pack_pixel_test, gives_the_two_bytes_in_file_order)
{
    const pixel_case &c = GetParam();
    packed_pixel p = pack_pixel(c.b0, c.b1, c.b2);
    EXPECT_EQ(p.high, c.high);
    EXPECT_EQ(p.low, c.low);
}

const pixel_case pixel_cases[] = {
    // The worked values.
    {"black", 0x00, 0x00, 0x00, 0x00, 0x00},
    {"red_goes_to_the_top_of_the_first_byte", 0x00, 0x00, 0xFF, 0xF8, 0x00},
    {"green_straddles_both_bytes", 0x00, 0xFF, 0x00, 0x07, 0xE0},
    {"blue_goes_to_the_bottom_of_the_second_byte", 0xFF, 0x00, 0x00, 0x00, 0x1F},
    {"white", 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {"mixed_12_34_56", 0x12, 0x34, 0x56, 0x51, 0xA2},
    {"low_bits_only_vanish", 0x07, 0x03, 0x07, 0x00, 0x00},
    {"lowest_kept_bit_of_each", 0x08, 0x04, 0x08, 0x08, 0x21},
    // Truncation boundaries, one channel at a time: the cut never rounds.
    {"blue_just_below_a_step", 0xF7, 0x00, 0x00, 0x00, 0x1E},
    {"blue_on_a_step", 0xF8, 0x00, 0x00, 0x00, 0x1F},
    {"green_just_below_a_step", 0x00, 0x1F, 0x00, 0x00, 0xE0},
    {"green_on_a_step", 0x00, 0x20, 0x00, 0x01, 0x00},
    {"green_lowest_kept_bit", 0x00, 0x04, 0x00, 0x00, 0x20},
    {"green_top_bits_only", 0x00, 0xE0, 0x00, 0x07, 0x00},
    {"red_just_below_a_step", 0x00, 0x00, 0xF7, 0xF0, 0x00},
    {"red_lowest_kept_bit", 0x00, 0x00, 0x08, 0x08, 0x00},
    // Not swapped: blue and red both set and different, so that a BGR/RGB
    // mix-up gives other bytes (F8 01).
    {"blue_and_red_not_swapped", 0xF8, 0x00, 0x08, 0x08, 0x1F},
    {"newline_byte_comes_out_as_is", 0x50, 0x40, 0x08, 0x0A, 0x0A},
};

INSTANTIATE_TEST_SUITE_P(values, pack_pixel_test, testing::ValuesIn(pixel_cases), by_name());

}  // namespace
