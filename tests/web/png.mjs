// PNG files of given pixels, for the page's tests: 8 or 16 bits a channel,
// grey, RGB or RGBA, no colour-space chunk (so the browser takes the values
// as they stand), rows unfiltered.
import { deflateSync } from "node:zlib";

const crc_table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crc_table[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// One chunk of a PNG file: its length, type, data and CRC.
export function chunk(type, data) {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "latin1");
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
}

// pixels: width × height × channels samples of depth bits (8, or 16 high
// byte first), channels 1: grey, 3: RGB, 4: RGBA.
export function png(width, height, channels, pixels, depth = 8) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = depth;
    header[9] = { 1: 0, 3: 2, 4: 6 }[channels];
    const row = (width * channels * depth) / 8;
    const raw = Buffer.alloc((row + 1) * height);
    for (let y = 0; y < height; ++y)
        Buffer.from(pixels.buffer, pixels.byteOffset + y * row, row).copy(raw, y * (row + 1) + 1);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", deflateSync(raw, { level: 1 })),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

// Reproducible noise: the same bytes on every run.
export function noise(length, seed) {
    const out = new Uint8Array(length);
    let x = seed >>> 0 || 1;
    for (let i = 0; i < length; ++i) {
        x ^= x << 13;
        x >>>= 0;
        x ^= x >>> 17;
        x ^= x << 5;
        x >>>= 0;
        out[i] = x & 255;
    }
    return out;
}
