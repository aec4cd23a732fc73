// The four byte and channel orders panels take, the kernel's one table of
// them (the page's is web/shared/byte_orders.js; a test holds the two
// alike), by the number the page passes: RGB565 or BGR565 (blue in the
// top 5 bits, red in the bottom 5), each high byte or low byte first. The
// conversion writes the first, the program's own.
#ifndef DROMLISH_BYTE_ORDERS_H
#define DROMLISH_BYTE_ORDERS_H

#include <cstdint>

struct byte_order {
    const char *name;
    bool bgr;
    bool low_first;
};

inline constexpr byte_order byte_orders[] = {
    {"rgb565be", false, false},
    {"rgb565le", false, true},
    {"bgr565be", true, false},
    {"bgr565le", true, true},
};
inline constexpr uint32_t byte_order_count = sizeof byte_orders / sizeof byte_orders[0];

#endif
