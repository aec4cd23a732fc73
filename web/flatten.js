// The panel's RGBA pixels to the program's input: 3 bytes a pixel, blue,
// green, red. Transparent parts are put onto a background colour, and the
// picture is dithered onto the display's levels if asked.
//
// Onto the background, each channel c of alpha a over the background's b:
//     round(c × a / 255) + round(b × (255 − a) / 255)
// (the first term is the premultiplied colour the browser keeps).
// Ordered dithering, on each channel v after that, with the 8 × 8 Bayer
// threshold t (0 to 63) of the pixel's column and row modulo 8:
//     level = floor(v × L / 255 + (t + ½) / 64),   L = 31 (red, blue), 63 (green)
// and the level written as the byte whose top bits the conversion keeps
// (the level's bits repeated: level × 8 + level / 4 for 5 bits, level × 4 +
// level / 16 for 6), so that the conversion lands on it exactly.

// round(x / 255) for whole x from 0 to 65025; x / 255 is never a half.
function divide_255(x) {
    return Math.floor((x + 127) / 255);
}

// The 8 × 8 Bayer matrix, row by row: each step doubles the side, the
// quarter top left 4M, top right 4M + 2, bottom left 4M + 3, bottom right
// 4M + 1.
function bayer_8() {
    let m = [[0]];
    for (let side = 1; side < 8; side *= 2) {
        const next = [];
        for (let y = 0; y < 2 * side; ++y) {
            next.push([]);
            for (let x = 0; x < 2 * side; ++x) {
                const quarter = [[0, 2], [3, 1]][Math.floor(y / side)][Math.floor(x / side)];
                next[y].push(4 * m[y % side][x % side] + quarter);
            }
        }
        m = next;
    }
    return m.flat();
}

export const bayer = bayer_8();

// For one number of levels: the dithered byte of each threshold and value,
// [t * 256 + v].
function dither_table(levels, bits) {
    const table = new Uint8Array(64 * 256);
    for (let t = 0; t < 64; ++t) {
        for (let v = 0; v < 256; ++v) {
            const level = Math.floor((128 * v * levels + 255 * (2 * t + 1)) / (128 * 255));
            table[t * 256 + v] = (level << (8 - bits)) | (level >> (2 * bits - 8));
        }
    }
    return table;
}

let dither_5 = null, dither_6 = null;

// rgba: the panel's pixels, width wide; out: 3 bytes for each; background:
// [r, g, b]; dither: true to dither.
export function flatten(rgba, width, out, background, dither) {
    const pixels = rgba.length / 4;
    // round(b × (255 − a) / 255) of each channel and alpha.
    const under = [0, 1, 2].map((channel) => {
        const table = new Uint8Array(256);
        for (let a = 0; a < 256; ++a)
            table[a] = divide_255(background[channel] * (255 - a));
        return table;
    });
    const [under_r, under_g, under_b] = under;
    // Each pixel read as one word; where its bytes lie in the word depends
    // on the machine's byte order.
    const words = new Uint32Array(rgba.buffer, rgba.byteOffset, pixels);
    const little = new Uint8Array(Uint32Array.of(1).buffer)[0] === 1;
    const [at_r, at_g, at_b, at_a] = little ? [0, 8, 16, 24] : [24, 16, 8, 0];
    for (let p = 0, o = 0; p < pixels; ++p, o += 3) {
        const word = words[p];
        const a = (word >>> at_a) & 255;
        const r = (word >>> at_r) & 255, g = (word >>> at_g) & 255, b = (word >>> at_b) & 255;
        if (a === 255) {
            out[o] = b;
            out[o + 1] = g;
            out[o + 2] = r;
        } else {
            out[o] = divide_255(b * a) + under_b[a];
            out[o + 1] = divide_255(g * a) + under_g[a];
            out[o + 2] = divide_255(r * a) + under_r[a];
        }
    }
    if (!dither)
        return;
    if (!dither_5) {
        dither_5 = dither_table(31, 5);
        dither_6 = dither_table(63, 6);
    }
    const height = pixels / width;
    for (let y = 0, o = 0; y < height; ++y) {
        const row = 8 * (y & 7);
        for (let x = 0; x < width; ++x, o += 3) {
            const t = bayer[row + (x & 7)] << 8;
            out[o] = dither_5[t + out[o]];
            out[o + 1] = dither_6[t + out[o + 1]];
            out[o + 2] = dither_5[t + out[o + 2]];
        }
    }
}
