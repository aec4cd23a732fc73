// The page's own reading of a PNG file: a browser's canvas may hold pixels
// with their alpha multiplied in, and so give back a colour a level off
// where alpha is partial, and browsers differ in how they take 16-bit
// samples and gamma, and in what they show of a file cut short. This reads the
// samples as stored (no gamma or colour profile applied, as the page reads
// every picture), every bit depth and colour type, interlaced or not, with
// tRNS; 16-bit samples keep their high byte, as the browsers do.

const png_signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// The most pixels this reads: 512 MiB of RGBA.
const png_max_pixels = 1 << 27;

export function is_png(bytes) {
    return png_signature.every((b, i) => bytes[i] === b);
}

function u32(bytes, at) {
    return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
}

// The file's chunks: { header, palette, transparency, data: [IDAT...],
// other: Set of chunk types }. Throws on a file cut short.
function png_chunks(bytes) {
    const found = { header: null, palette: null, transparency: null, data: [], other: new Set() };
    let at = 8;
    for (;;) {
        if (at + 12 > bytes.length)
            throw new Error("cut short");
        const length = u32(bytes, at);
        const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (body.length !== length)
            throw new Error("cut short");
        at += 12 + length;
        if (type === "IHDR")
            found.header = body;
        else if (type === "PLTE")
            found.palette = body;
        else if (type === "tRNS")
            found.transparency = body;
        else if (type === "IDAT")
            found.data.push(body);
        else if (type === "IEND")
            return found;
        else
            found.other.add(type);
    }
}

// Whether the page reads this PNG itself: one neither animated (a browser
// shows the first frame, which IDAT need not be) nor with an EXIF
// orientation (which the browser applies). Throws on a file cut short.
export function png_wants_own_reading(bytes) {
    const { other } = png_chunks(bytes);
    return !other.has("acTL") && !other.has("eXIf");
}

export function png_is_animated(bytes) {
    try {
        return png_chunks(bytes).other.has("acTL");
    } catch {
        return false;
    }
}

async function inflate(parts, size) {
    const out = new Uint8Array(size);
    let used = 0;
    const reader = new Blob(parts).stream().pipeThrough(new DecompressionStream("deflate")).getReader();
    for (;;) {
        const { done, value } = await reader.read();
        if (done)
            break;
        if (used + value.length > size) {
            reader.cancel();
            throw new Error("more data than its size holds");
        }
        out.set(value, used);
        used += value.length;
    }
    if (used !== size)
        throw new Error("less data than its size needs");
    return out;
}

const passes = [  // Adam7: x0, y0, dx, dy
    [0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2],
];

function paeth(a, b, c) {
    const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the rows' filters in place: rows of stride bytes, each after its
// filter type byte; bpp the bytes a pixel (at least 1).
function unfilter(data, at, rows, stride, bpp) {
    for (let y = 0; y < rows; ++y) {
        const type = data[at];
        const row = at + 1, prior = row - stride - 1;
        if (type > 4)
            throw new Error("an unknown row filter");
        for (let i = type === 0 ? stride : 0; i < stride; ++i) {
            const a = i >= bpp ? data[row + i - bpp] : 0;
            const b = y > 0 ? data[prior + i] : 0;
            const c = y > 0 && i >= bpp ? data[prior + i - bpp] : 0;
            const x = data[row + i];
            data[row + i] = type === 0 ? x : type === 1 ? x + a : type === 2 ? x + b
                          : type === 3 ? x + ((a + b) >> 1) : x + paeth(a, b, c);
        }
        at += stride + 1;
    }
    return at;
}

// Resolves to { rgba: Uint8Array, width, height }, RGBA with the alpha
// not multiplied in; rejects with an Error saying what is damaged.
export async function read_png(bytes) {
    const { header, palette, transparency, data } = png_chunks(bytes);
    if (!header || header.length !== 13 || data.length === 0)
        throw new Error("no header or no pixels");
    const width = u32(header, 0), height = u32(header, 4);
    const [depth, type, , , interlace] = header.subarray(8);
    const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
    const depths = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] }[type];
    if (!channels || !depths.includes(depth) || interlace > 1 || width === 0 || height === 0)
        throw new Error("a header no PNG has");
    if (width * height > png_max_pixels) {
        throw Object.assign(new Error(`${width} × ${height} pixels are more than this page reads: at most ` +
                                      `${png_max_pixels.toLocaleString("en")}.`), { too_large: true });
    }
    if (type === 3 && !palette)
        throw new Error("no palette");

    const bits = channels * depth;
    const bpp = Math.max(1, bits >> 3);
    const images = interlace
        ? passes.map(([x0, y0, dx, dy]) => [Math.ceil((width - x0) / dx), Math.ceil((height - y0) / dy)])
                .map(([w, h]) => (w > 0 && h > 0 ? [w, h] : [0, 0]))
        : [[width, height]];
    const size = images.reduce((sum, [w, h]) => sum + (w > 0 ? h * (Math.ceil(w * bits / 8) + 1) : 0), 0);
    const raw = await inflate(data, size);

    // Straight RGBA of each sample, 8 bits.
    const max = (1 << depth) - 1;
    const key = transparency && (type === 0 || type === 2)
        ? Array.from({ length: channels }, (_, c) => (transparency[2 * c] << 8) | transparency[2 * c + 1])
        : null;
    const rgba = new Uint8Array(4 * width * height);
    const sample_at = (row, index) => {
        if (depth === 8)
            return raw[row + index];
        if (depth === 16)
            return (raw[row + 2 * index] << 8) | raw[row + 2 * index + 1];
        const bit = index * depth;
        return (raw[row + (bit >> 3)] >> (8 - depth - (bit & 7))) & max;
    };
    const eight = (v) => (depth === 16 ? v >> 8 : depth === 8 ? v : (v * 255) / max);
    let at = 0;
    images.forEach(([w, h], pass) => {
        if (w === 0)
            return;
        const stride = Math.ceil(w * bits / 8);
        const [x0, y0, dx, dy] = interlace ? passes[pass] : [0, 0, 1, 1];
        unfilter(raw, at, h, stride, bpp);
        for (let y = 0; y < h; ++y) {
            const row = at + y * (stride + 1) + 1;
            if (type === 6 && depth === 8 && dx === 1) {
                rgba.set(raw.subarray(row, row + 4 * w), 4 * (y0 + y * dy) * width);
                continue;
            }
            if (type === 2 && depth === 8 && !key) {
                for (let x = 0, i = row, o = 4 * ((y0 + y * dy) * width + x0); x < w; ++x, i += 3, o += 4 * dx) {
                    rgba[o] = raw[i];
                    rgba[o + 1] = raw[i + 1];
                    rgba[o + 2] = raw[i + 2];
                    rgba[o + 3] = 255;
                }
                continue;
            }
            for (let x = 0; x < w; ++x) {
                const o = 4 * ((y0 + y * dy) * width + x0 + x * dx);
                if (depth === 8 && type !== 3) {
                    // The common case, without reading samples one by one.
                    const i = row + x * channels;
                    const grey = channels < 3;
                    rgba[o] = raw[i];
                    rgba[o + 1] = raw[grey ? i : i + 1];
                    rgba[o + 2] = raw[grey ? i : i + 2];
                    rgba[o + 3] = channels === 2 || channels === 4 ? raw[i + channels - 1]
                                : key && raw[i] === key[0] && (grey || (raw[i + 1] === key[1] && raw[i + 2] === key[2]))
                                ? 0 : 255;
                    continue;
                }
                const s = Array.from({ length: channels }, (_, c) => sample_at(row, x * channels + c));
                if (type === 3) {
                    const i = s[0];
                    if (3 * i + 2 >= palette.length)
                        throw new Error("a colour past its palette");
                    rgba[o] = palette[3 * i];
                    rgba[o + 1] = palette[3 * i + 1];
                    rgba[o + 2] = palette[3 * i + 2];
                    rgba[o + 3] = transparency && i < transparency.length ? transparency[i] : 255;
                    continue;
                }
                const grey = channels < 3;
                rgba[o] = eight(s[0]);
                rgba[o + 1] = eight(grey ? s[0] : s[1]);
                rgba[o + 2] = eight(grey ? s[0] : s[2]);
                rgba[o + 3] = channels === 2 || channels === 4 ? eight(s[channels - 1])
                            : key && s.every((v, c) => v === key[c]) ? 0 : 255;
            }
        }
        at += h * (stride + 1);
    });
    return { rgba, width, height };
}
