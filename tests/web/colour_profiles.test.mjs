// What the Worker reads of a picture's colours (web/worker/colour.js), in
// node: ICC profiles of each kind of curve (curv: none, a gamma, a table;
// para: types 0 to 4) and both kinds of name (desc, mluc), made here byte
// by byte; profiles it must refuse (lookup tables, damaged) with the
// reason; Debian's profiles of sRGB recognised as sRGB and Adobe RGB
// (1998) read as it stands in its file; a PNG's gAMA and cHRM made into
// colorants by Bradford's adaptation as ICC profiles are; and the tables
// the kernel's colour step takes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { colour_tables, icc_colour, png_colour } from "../../web/worker/colour.js";

const debian = {
    srgb: ["/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/colord/sRGB.icc"],
    adobe: "/usr/share/color/icc/colord/AdobeRGB1998.icc",
};
const have_debian = [...debian.srgb, debian.adobe].every(existsSync);

const be32 = (v) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
const s15 = (v) => be32(Math.round(v * 65536) >>> 0);
const ascii = (s) => [...s].map((c) => c.charCodeAt(0));

// An ICC profile of space ("RGB " or "GRAY") with tags: { signature:
// bytes }, each at a multiple of 4.
function profile(space, tags) {
    const entries = Object.entries(tags);
    let at = 132 + 12 * entries.length;
    const table = [],
        bodies = [];
    for (const [signature, body] of entries) {
        table.push(...ascii(signature), ...be32(at), ...be32(body.length));
        const padded = [...body, ...Array((4 - (body.length % 4)) % 4).fill(0)];
        bodies.push(...padded);
        at += padded.length;
    }
    const header = Array(128).fill(0);
    header.splice(0, 4, ...be32(at));
    header.splice(12, 12, ...ascii("mntr"), ...ascii(space), ...ascii("XYZ "));
    header.splice(36, 4, ...ascii("acsp"));
    return new Uint8Array([...header, ...be32(entries.length), ...table, ...bodies]);
}
const xyz = (x, y, z) => [...ascii("XYZ "), 0, 0, 0, 0, ...s15(x), ...s15(y), ...s15(z)];
const curv = (entries) => [
    ...ascii("curv"),
    0,
    0,
    0,
    0,
    ...be32(entries.length),
    ...entries.flatMap((e) => [e >> 8, e & 255]),
];
const para = (kind, params) => [...ascii("para"), 0, 0, 0, 0, 0, kind, 0, 0, ...params.flatMap(s15)];
const desc = (name) => [
    ...ascii("desc"),
    0,
    0,
    0,
    0,
    ...be32(name.length + 1),
    ...ascii(name),
    0,
    ...Array(79).fill(0),
];
const mluc = (name) => [
    ...ascii("mluc"),
    ...[0, 0, 0, 0],
    ...be32(1),
    ...be32(12),
    ...ascii("enUS"),
    ...be32(2 * name.length),
    ...be32(28),
    ...[...name].flatMap((c) => [0, c.charCodeAt(0)]),
];
// Display P3's colorants on D50, as LittleCMS writes them.
const p3 = [
    [0.5151, 0.292, 0.1571],
    [0.2412, 0.6922, 0.0666],
    [-0.0011, 0.0419, 0.7841],
];
function rgb_profile(curves, name = mluc("Display P3"), extra = {}) {
    return profile("RGB ", {
        ...(name && { desc: name }),
        rXYZ: xyz(p3[0][0], p3[1][0], p3[2][0]),
        gXYZ: xyz(p3[0][1], p3[1][1], p3[2][1]),
        bXYZ: xyz(p3[0][2], p3[1][2], p3[2][2]),
        rTRC: curves[0],
        gTRC: curves[1],
        bTRC: curves[2],
        ...extra,
    });
}

const close = (a, b, within, what) => assert.ok(Math.abs(a - b) <= within, `${what}: ${a}, not ${b}`);
const xs = [0, 0.02, 0.04, 0.1, 0.3, 0.5, 0.77, 1];

test("every kind of curve, and both kinds of name, read as the profile means them", () => {
    const [g, a, b, c, d, e, f] = [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0.01, 0.02];
    const cases = [
        ["curv of no entries: each value as it is", curv([]), (x) => x],
        ["curv of one entry: a gamma of 1.8", curv([Math.round(1.8 * 256)]), (x) => x ** 1.8],
        [
            "curv of a table, between its entries",
            curv([0, 16384, 65535]),
            (x) => (x < 0.5 ? x / 2 : 0.25 + (x - 0.5) * 1.5),
        ],
        ["para 0", para(0, [g]), (x) => x ** g],
        ["para 1", para(1, [g, a, b]), (x) => (x >= -b / a ? (a * x + b) ** g : 0)],
        ["para 2", para(2, [g, a, b, c]), (x) => (x >= -b / a ? (a * x + b) ** g + c : c)],
        ["para 3 (sRGB's function)", para(3, [g, a, b, c, d]), (x) => (x >= d ? (a * x + b) ** g : c * x)],
        ["para 4", para(4, [g, a, b, c, d, e, f]), (x) => (x >= d ? (a * x + b) ** g + e : c * x + f)],
    ];
    for (const [what, curve, want] of cases) {
        const said = icc_colour(rgb_profile([curve, curve, curve]));
        assert.equal(said.reason, undefined, what);
        for (const x of xs) close(said.curves[0](x), want(x), 2e-4, `${what} at ${x}`);
    }
    const gamma = curv([Math.round(2.2 * 256)]);
    for (const [name, tag] of [
        ["Display P3", mluc("Display P3")],
        ["Wide Gamut (v2)", desc("Wide Gamut (v2)")],
        ["its colour profile", null],
    ]) {
        const said = icc_colour(rgb_profile([gamma, gamma, gamma], tag));
        assert.equal(said.name, name);
        said.colorants.forEach((row, i) => row.forEach((v, j) => close(v, p3[i][j], 1e-4, `${name} colorant`)));
    }
    // A grey profile: its curve on every channel, grey kept grey.
    const grey = icc_colour(profile("GRAY", { desc: mluc("Grey 1.8"), kTRC: curv([Math.round(1.8 * 256)]) }));
    assert.equal(grey.name, "Grey 1.8");
    close(grey.curves[2](0.5), 0.5 ** (461 / 256), 1e-4, "grey");
});

test("a profile of lookup tables, or a damaged one, is refused with its reason", () => {
    const srgb = para(3, [2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045]);
    const good = rgb_profile([srgb, srgb, srgb]);
    const cases = [
        [
            "lookup tables",
            rgb_profile([srgb, srgb, srgb], mluc("Camera"), { A2B0: [...ascii("mAB "), ...Array(28).fill(0)] }),
            "Camera",
            /lookup tables/,
        ],
        ["a Lab profile", profile("Lab ", { desc: mluc("Lab") }), "Lab", /lookup tables/],
        ["cut short", good.subarray(0, 300), "its colour profile", /damaged/],
        ["no profile at all", new Uint8Array(20), "its colour profile", /damaged/],
        ["no colorants", profile("RGB ", { desc: mluc("Half"), rTRC: srgb }), "Half", /no colorants/],
        ["a curve of no known kind", rgb_profile([srgb, para(9, [1]), srgb]), "Display P3", /curve/],
    ];
    for (const [what, bytes, name, reason] of cases) {
        const said = icc_colour(bytes);
        assert.equal(said.name, name, what);
        assert.match(said.reason, reason, what);
    }
});

test("Debian's profiles of sRGB are sRGB; its Adobe RGB (1998) is read as it stands", { skip: !have_debian }, () => {
    for (const file of debian.srgb) assert.equal(icc_colour(new Uint8Array(readFileSync(file))), null, file);
    const adobe = icc_colour(new Uint8Array(readFileSync(debian.adobe)));
    assert.equal(adobe.name, "Compatible with Adobe RGB (1998)");
    const want = [
        [0.6097, 0.2054, 0.1492],
        [0.3111, 0.6257, 0.0632],
        [0.0195, 0.0609, 0.7446],
    ];
    adobe.colorants.forEach((row, i) => row.forEach((v, j) => close(v, want[i][j], 2e-4, "colorant")));
    for (const x of xs) close(adobe.curves[1](x), x ** (563 / 256), 1e-4, `its curve at ${x}`);
    // Its matrix to sRGB, as published for Adobe RGB (1998).
    const view = new DataView(colour_tables(adobe).buffer);
    const matrix = [1.3982, -0.3982, 0, 0, 1, 0, 0, -0.0429, 1.0429];
    matrix.forEach((v, i) => close(view.getInt32(1536 + 4 * i, true) / 4096, v, 0.002, `matrix ${i}`));
});

test("a PNG's chunks: sRGB's gAMA and cHRM are sRGB, others colorants by Bradford's adaptation", async () => {
    const chunk = (...values) => new Uint8Array(values.flatMap(be32));
    const srgb_chrm = chunk(31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
    assert.equal(await png_colour({}), null);
    assert.equal(await png_colour({ srgb: true, gamma: chunk(100000) }), null);
    assert.equal(await png_colour({ gamma: chunk(45455) }), null);
    assert.equal(await png_colour({ gamma: chunk(45455), chromaticities: srgb_chrm }), null);
    const g18 = await png_colour({ gamma: chunk(55556) });
    assert.equal(g18.name, "gamma 1/1.8");
    close(g18.curves[0](0.5), 0.5 ** 1.8, 1e-4, "gamma 1/1.8");
    // Adobe RGB (1998)'s primaries on D65: the colorants its profile holds.
    const adobe = await png_colour({
        gamma: chunk(45471),
        chromaticities: chunk(31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000),
    });
    assert.equal(adobe.name, "gamma 1/2.2 with its own primaries");
    const want = [
        [0.6097, 0.2053, 0.1492],
        [0.3111, 0.6257, 0.0632],
        [0.0195, 0.0609, 0.7446],
    ];
    adobe.colorants.forEach((row, i) => row.forEach((v, j) => close(v, want[i][j], 5e-4, "colorant")));
    assert.match((await png_colour({ gamma: chunk(0) })).reason, /damaged/);
    // An iCCP: its name, its method, then the profile by zlib.
    const gamma = curv([Math.round(2.2 * 256)]);
    const bytes = rgb_profile([gamma, gamma, gamma]);
    const iccp = (data) => new Uint8Array([...ascii("P3"), 0, 0, ...data]);
    assert.equal((await png_colour({ profile: iccp(deflateSync(bytes)) })).name, "Display P3");
    assert.match((await png_colour({ profile: iccp(deflateSync(bytes).subarray(0, 40)) })).reason, /damaged/);
});

test("the colour step's tables: linear light at 16 bits in, sRGB's bytes out, a gamut too far refused", () => {
    const gamma = curv([Math.round(1.8 * 256)]);
    const tables = colour_tables(icc_colour(rgb_profile([gamma, gamma, gamma])));
    const view = new DataView(tables.buffer);
    const exponent = Math.round(1.8 * 256) / 256;
    for (const v of [0, 1, 64, 128, 255])
        close(view.getUint16(2 * v, true), 65535 * (v / 255) ** exponent, 0.5, `in ${v}`);
    const encode = (x) => (x <= 0.0031308 ? 12.92 * x : 1.055 * x ** (1 / 2.4) - 0.055);
    for (const i of [0, 1, 100, 2048, 4095])
        assert.equal(tables[1572 + i], Math.round(255 * encode(Math.min(1, (16 * i + 8) / 65535))));
    const far = icc_colour(
        profile("RGB ", {
            rXYZ: xyz(2, 0, 0),
            gXYZ: xyz(0, 1, 0),
            bXYZ: xyz(0, 0, 0.8),
            rTRC: gamma,
            gTRC: gamma,
            bTRC: gamma,
        })
    );
    assert.equal(colour_tables(far), null);
});
