// A picture's colours as its profile means them: what a PNG's sRGB, iCCP,
// gAMA and cHRM or a JPEG's ICC profile say, and the tables with which the
// kernel's colour step (kernel/pixel_ops.h) takes each row to sRGB as it
// reaches the layout. An ICC profile is read where it is a matrix and
// curves (curv, para 0-4) from RGB or grey to XYZ; one of lookup tables,
// or damaged, is said and its picture kept as stored. What a picture says:
// null (sRGB, or nothing), { name, colorants (the XYZ on D50 of red, green
// and blue, as columns), curves (0..1 to linear) }, or { name, reason }
// (what cannot be read, and why).
const times = (a, b) => a.map((r) => [0, 1, 2].map((j) => r[0] * b[0][j] + r[1] * b[1][j] + r[2] * b[2][j]));
const apply = (m, v) => m.map((r) => r[0] * v[0] + r[1] * v[1] + r[2] * v[2]);
const diagonal = (v) => v.map((x, i) => v.map((_, j) => (i === j ? x : 0)));
const at3 = (i) => [(i + 1) % 3, (i + 2) % 3];

function inverse(m) {
    const cofactor = (i, j) => {
        const [a, b] = at3(i),
            [c, d] = at3(j);
        return m[c][a] * m[d][b] - m[c][b] * m[d][a];
    };
    const det = m[0][0] * cofactor(0, 0) + m[1][0] * cofactor(0, 1) + m[2][0] * cofactor(0, 2);
    return [0, 1, 2].map((i) => [0, 1, 2].map((j) => cofactor(i, j) / det));
}

const bradford = [
    [0.8951, 0.2664, -0.1614],
    [-0.7502, 1.7135, 0.0367],
    [0.0389, -0.0685, 1.0296],
];

// The colorants of primaries and a white ([x, y] each), adapted to D50 by
// Bradford as ICC profiles are.
function colorants_of(primaries, white) {
    const xyz = ([x, y]) => [x / y, 1, (1 - x - y) / y];
    const columns = [0, 1, 2].map((i) => primaries.map((p) => xyz(p)[i]));
    const w = xyz(white),
        cone = apply(bradford, [0.9642, 1, 0.8249]).map((v, i) => v / apply(bradford, w)[i]);
    const adapt = times(inverse(bradford), times(diagonal(cone), bradford));
    return times(adapt, times(columns, diagonal(apply(inverse(columns), w))));
}

const srgb_points = [
    [0.3127, 0.329],
    [0.64, 0.33],
    [0.3, 0.6],
    [0.15, 0.06],
];
const srgb_colorants = colorants_of(srgb_points.slice(1), srgb_points[0]);
const srgb_decode = (v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
const near = (a, b) => a.every((row, i) => row.every((v, j) => Math.abs(v - b[i][j]) < 0.002));

// sRGB's, within what profiles of sRGB hold (colorants of 16 fractional
// bits, curves of 1024 entries): colorants within 0.002, and curves within
// 0.002 at every stored value. Judged by what they do, not by a name or a
// checksum, so that any profile of sRGB keeps its picture byte for byte.
function is_srgb(colorants, curves) {
    const steps = Array.from({ length: 256 }, (_, v) => v / 255);
    const srgb = steps.map(srgb_decode);
    return (
        near(colorants, srgb_colorants) &&
        near(
            curves.map((curve) => steps.map(curve)),
            curves.map(() => srgb)
        )
    );
}

const u32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
const s15 = (b, at) => (u32(b, at) | 0) / 65536;
const text = (b, at, n) => String.fromCharCode(...b.subarray(at, at + n));

function curve_of(tag) {
    const type = text(tag, 0, 4),
        n = u32(tag, 8);
    const entry = (i) => ((tag[12 + 2 * i] << 8) | tag[13 + 2 * i]) / 65535;
    if (type === "curv" && tag.length >= 12 + 2 * n)
        return n < 2
            ? (x) => x ** (n ? (entry(0) * 65535) / 256 : 1)
            : (x) => {
                  const at = x * (n - 1),
                      i = Math.min(n - 2, Math.floor(at));
                  return entry(i) + (entry(i + 1) - entry(i)) * (at - i);
              };
    const kind = tag[8] * 256 + tag[9],
        count = [1, 3, 4, 5, 7][kind];
    if (type !== "para" || !count || tag.length < 12 + 4 * count) throw new Error("it has an unknown curve");
    // Types 0 to 2 are 2 with a = 1, b = c = 0 where not given; 3 is 4 with e = f = 0.
    const [g, a, b, c, d, e, f] = [1, 1, 0, 0, 0, 0, 0].map((v, i) => (i < count ? s15(tag, 12 + 4 * i) : v));
    const power = (x) => Math.max(0, a * x + b) ** g;
    return kind < 3 ? (x) => (x >= -b / a ? power(x) + c : c) : (x) => (x >= d ? power(x) + e : c * x + f);
}

// A desc (ASCII) or mluc (UTF-16, its first record) tag's text.
function description(tag) {
    if (text(tag, 0, 4) === "desc") return text(tag, 12, u32(tag, 8));
    const at = u32(tag, 24);
    return text(tag, 0, 4) === "mluc" ? new TextDecoder("utf-16be").decode(tag.subarray(at, at + u32(tag, 20))) : "";
}

// What an ICC profile's bytes say (above).
export function icc_colour(bytes) {
    const tags = {},
        count = bytes.length >= 132 ? u32(bytes, 128) : 0;
    let damaged = text(bytes, 36, 4) !== "acsp" || 132 + 12 * count > bytes.length;
    for (let i = 0; i < count && !damaged; ++i) {
        const [offset, size] = [u32(bytes, 136 + 12 * i), u32(bytes, 140 + 12 * i)];
        damaged = offset + size > bytes.length || size < 12;
        tags[text(bytes, 132 + 12 * i, 4)] = bytes.subarray(offset, offset + size);
    }
    const tag = (s) => tags[s] || new Uint8Array(12);
    const name = damaged ? "" : description(tag("desc")).replace(/\0.*/s, "").trim();
    const said = (reason) => ({ name: name || "its colour profile", reason });
    const space = text(bytes, 16, 8),
        grey = space === "GRAYXYZ ";
    if (damaged) return said("it is damaged");
    if (tags.A2B0 || !(grey || space === "RGB XYZ ")) return said("it is made of lookup tables");
    try {
        const xyz = [..."rgb"].map((c) => tag(`${c}XYZ`));
        if (!grey && xyz.some((t) => t.length < 20)) throw new Error("it has no colorants");
        const colorants = grey ? srgb_colorants : [8, 12, 16].map((at) => xyz.map((t) => s15(t, at)));
        const curves = [...(grey ? "kkk" : "rgb")].map((c) => curve_of(tag(`${c}TRC`)));
        return is_srgb(colorants, curves) ? null : { ...said(), colorants, curves };
    } catch (error) {
        return said(error.message);
    }
}

// What a PNG's chunks (png.js's png_chunks()) say: its sRGB chunk, else its
// iCCP (name, method, zlib data), else gAMA and cHRM (gAMA 45455 with
// sRGB's cHRM or none is sRGB).
export async function png_colour({ srgb, profile, gamma: gama, chromaticities: chrm }) {
    if (srgb) return null;
    if (profile) {
        try {
            const data = new Blob([profile.subarray(profile.indexOf(0) + 2)]).stream();
            const inflated = new Response(data.pipeThrough(new DecompressionStream("deflate")));
            return icc_colour(new Uint8Array(await inflated.arrayBuffer()));
        } catch {
            return icc_colour(new Uint8Array(0));
        }
    }
    const gamma = gama?.length === 4 ? u32(gama, 0) : 45455;
    const points =
        chrm?.length === 32
            ? [0, 1, 2, 3].map((i) => [u32(chrm, 8 * i), u32(chrm, 8 * i + 4)].map((v) => v / 1e5))
            : srgb_points;
    if (!gamma || points.some(([, y]) => !y)) return { name: "its gAMA and cHRM", reason: "they are damaged" };
    const own = !near(points, srgb_points);
    if (Math.abs(gamma - 45455) < 500 && !own) return null;
    return {
        name: `gamma 1/${+(1e5 / gamma).toFixed(2)}${own ? " with its own primaries" : ""}`,
        colorants: colorants_of(points.slice(1), points[0]),
        curves: [0, 1, 2].map(() => (x) => x ** (1e5 / gamma)),
    };
}

// The tables (pixel_ops.h's colour_tables, as bytes), or null for a gamut
// so far from sRGB's that a row of the matrix passes the step's range.
export function colour_tables({ colorants, curves }) {
    const bytes = new Uint8Array(5668),
        view = new DataView(bytes.buffer);
    for (let v = 0; v < 256; ++v)
        curves.forEach((curve, c) =>
            view.setUint16(512 * c + 2 * v, 65535 * Math.min(1, Math.max(0, curve(v / 255))) + 0.5, true)
        );
    const matrix = times(inverse(srgb_colorants), colorants);
    if (matrix.some((row) => Math.abs(row[0]) + Math.abs(row[1]) + Math.abs(row[2]) >= 7.9)) return null;
    matrix.flat().forEach((v, i) => view.setInt32(1536 + 4 * i, Math.round(v * 4096), true));
    for (let i = 0; i < 4096; ++i) {
        const v = Math.min(1, (16 * i + 8) / 65535);
        bytes[1572 + i] = Math.round(255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * v ** (1 / 2.4) - 0.055));
    }
    return bytes;
}

// A sink of rows (pixels.js's rows_to()) that takes each row of "rgb" or
// "rgba" to sRGB first, by tables (colour_tables()'s) put in the kernel.
export function colour_rows(kernel, sink, tables, width) {
    const at = kernel.allocate(tables.length + 12 + 4 * width),
        row = at + tables.length + 12;
    kernel.memory().set(tables, at);
    return {
        put(address, y, kind) {
            const bpp = kind === "rgba" ? 4 : 3;
            kernel.memory().copyWithin(row, address, address + bpp * width);
            kernel.colour(row, width, bpp, at);
            sink.put(row, y, kind);
        },
        done: sink.done,
    };
}
