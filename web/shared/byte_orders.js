// The four byte and channel orders panels take, the page's one table of
// them (the kernel's is web/kernel/byte_orders.h; a test holds the two
// alike). The kernel writes RGB565 high byte first, as the program does;
// its reorder operation puts the others together from that, pixel by
// pixel, saved under a name that says their order. number: the order as
// the kernel numbers it; bgr: blue in the top 5 bits and red in the
// bottom 5; low_first: the low byte of each pixel first.

export const orders = {
    rgb565be: { number: 0, bgr: false, low_first: false, file: "vesk.raw", words: "RGB565", bytes: "high byte first" },
    rgb565le: {
        number: 1,
        bgr: false,
        low_first: true,
        file: "vesk-rgb565le.raw",
        words: "RGB565",
        bytes: "low byte first",
    },
    bgr565be: {
        number: 2,
        bgr: true,
        low_first: false,
        file: "vesk-bgr565be.raw",
        words: "BGR565",
        bytes: "high byte first",
    },
    bgr565le: {
        number: 3,
        bgr: true,
        low_first: true,
        file: "vesk-bgr565le.raw",
        words: "BGR565",
        bytes: "low byte first",
    },
};

// The 16-bit value of the program's pixel value v in the order's channel
// order: BGR565 has blue in the top 5 bits and red in the bottom 5.
export function word_of(v, order) {
    return orders[order].bgr ? (v & 0x07e0) | (v >> 11) | ((v & 0x1f) << 11) : v;
}
