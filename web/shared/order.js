// The four byte and channel orders panels take. The kernel writes RGB565
// high byte first, as the program does; its reorder step puts the others
// together from that, pixel by pixel, saved under a name that says their
// order.

export const orders = {
    rgb565be: { file: "vesk.raw", words: "RGB565", bytes: "high byte first" },
    rgb565le: { file: "vesk-rgb565le.raw", words: "RGB565", bytes: "low byte first" },
    bgr565be: { file: "vesk-bgr565be.raw", words: "BGR565", bytes: "high byte first" },
    bgr565le: { file: "vesk-bgr565le.raw", words: "BGR565", bytes: "low byte first" },
};

// The 16-bit value of the program's pixel value v in the order's channel
// order: BGR565 has blue in the top 5 bits and red in the bottom 5.
export function word_of(v, order) {
    return order.startsWith("bgr") ? (v & 0x07e0) | (v >> 11) | ((v & 0x1f) << 11) : v;
}
