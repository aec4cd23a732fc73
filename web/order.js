// The four byte and channel orders panels take. The kernel writes RGB565
// high byte first, as the program does; the others are rearranged from
// that, pixel by pixel, and saved under a name that says their order.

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

// The order's two bytes of the value w.
export function bytes_of(w, order) {
    return order.endsWith("le") ? [w & 255, w >> 8] : [w >> 8, w & 255];
}

// For each pair of bytes as the kernel writes them, read as one 16-bit
// element in this machine's own byte order, the order's pair read so.
const tables = new Map();
function table_of(order) {
    if (!tables.has(order)) {
        const table = new Uint16Array(65536);
        const pair = new Uint8Array(table.buffer);
        const from = new Uint16Array(1), from_bytes = new Uint8Array(from.buffer);
        for (let v = 0; v < 65536; ++v) {
            from_bytes[0] = v >> 8;
            from_bytes[1] = v & 255;
            const [first, second] = bytes_of(word_of(v, order), order);
            pair[2 * from[0]] = first;
            pair[2 * from[0] + 1] = second;
        }
        tables.set(order, table);
    }
    return tables.get(order);
}

function inverse_of(order) {
    const key = order + " back";
    if (!tables.has(key)) {
        const forward = table_of(order), back = new Uint16Array(65536);
        for (let u = 0; u < 65536; ++u)
            back[forward[u]] = u;
        tables.set(key, back);
    }
    return tables.get(key);
}

// Rearranges packed pixels in place, from the kernel's order to order, or
// with back from order to the kernel's; bytes starts at an even address
// and holds whole pixels.
export function reorder(bytes, order, back = false) {
    if (order === "rgb565be")
        return;
    const table = back ? inverse_of(order) : table_of(order);
    const words = new Uint16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
    for (let i = 0; i < words.length; ++i)
        words[i] = table[words[i]];
}
