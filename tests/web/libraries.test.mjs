// The headers in each display library's shape, drawn as the library
// draws them (tests/web/library_stubs.mjs): in every order and form the
// library takes, a picture and frames, in C and C++ where the library is
// either, the panel gets exactly the page's pixels; Adafruit GFX's header
// builds for AVR; LVGL's guards stop the build under the wrong settings
// and version, in their words, and are silent under the right ones; the
// header without a library is today's.
//
// Each check skips, saying so, where its tool is missing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { array_names, header_pieces, header_problem, libraries } from "../../web/shared/header.js";
import { orders, word_of } from "../../web/shared/byte_orders.js";
import { build, drawn, expected, languages, unit_of } from "./library_stubs.mjs";
import { runs } from "./tools.mjs";

const missing = (...tools) =>
    tools
        .filter((t) => !runs("sh", ["-c", `command -v ${t}`]))
        .map((t) => `${t} not found`)
        .join(", ") || false;

function in_work(body) {
    const work = mkdtempSync(path.join(tmpdir(), "dromlish-libraries-"));
    try {
        return body(work);
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

// Pixels of noise as the kernel writes them, and the panel's bytes of
// them in the order (the page's saved file).
function pixels(count, seed) {
    return Uint8Array.from({ length: 2 * count }, (_, i) => ((i + seed) * 2654435761) >>> 24);
}
function panel_bytes(packed, order) {
    const out = new Uint8Array(packed.length);
    for (let p = 0; p < packed.length; p += 2) {
        const w = word_of((packed[p] << 8) | packed[p + 1], order);
        out[p] = orders[order].low_first ? w & 255 : w >> 8;
        out[p + 1] = orders[order].low_first ? w >> 8 : w & 255;
    }
    return out;
}

const described = { turn: 0, flip: "none", fit: "at its own size", progmem: false };
function header(arrays, options) {
    return Buffer.concat(header_pieces(arrays, { ...described, ...options })).toString("latin1");
}

// Each library in the orders and forms it takes.
const cases = [];
for (const library of Object.keys(libraries).filter(Boolean)) {
    const forms = library === "tft_espi" ? ["words", "memory"] : [libraries[library].form];
    for (const order of Object.keys(orders)) {
        if (library === "lvgl9" && !orders[order].low_first) continue;
        for (const form of forms) cases.push({ library, order, form });
    }
}

for (const { library, order, form } of cases) {
    const frames_too = !library.startsWith("lvgl");
    test(
        `${library}, ${order}, ${form}: drawn as the library draws it, the panel gets the page's pixels`,
        { skip: missing("gcc", "g++") },
        () =>
            in_work((work) => {
                // 13 x 5: rows of an odd width, where a wrong stride shows.
                for (const frames of frames_too ? [1, 3] : [1]) {
                    const packed = pixels(13 * 5 * frames, frames);
                    const text = header([{ name: "logo", packed, width: 13, height: 5, frames, source: "logo.png" }], {
                        name: "logo",
                        form,
                        order,
                        library,
                    });
                    writeFileSync(path.join(work, "logo.h"), text);
                    const options = { name: "logo", form, low_first: orders[order].low_first, frames };
                    const file = unit_of(work, library, "logo.h", options);
                    for (const language of languages[library]) {
                        for (const extra of library.startsWith("lvgl")
                            ? [
                                  [`-DLV_COLOR_16_SWAP=${orders[order].low_first ? 0 : 1}`],
                                  [
                                      `-DLV_COLOR_16_SWAP=${orders[order].low_first ? 0 : 1}`,
                                      "-DLV_LVGL_H_INCLUDE_SIMPLE",
                                      `-I${path.join(work, "lvgl")}`,
                                      "-DLV_ATTRIBUTE_MEM_ALIGN=__attribute__((aligned(4)))",
                                  ],
                                  ...(library === "lvgl9" ? [["-DLVGL_VERSION_MINOR=0"]] : []),
                              ]
                            : [[]]) {
                            const program = build(work, file, language, extra);
                            assert.equal(
                                drawn(program),
                                expected(library, panel_bytes(packed, order), orders[order]),
                                `${language} ${extra.join(" ")}, ${frames} frames`
                            );
                        }
                    }
                }
            })
    );
}

// Several pictures in LVGL's shapes: a.png's pixels, a_map, beside
// a_map.png's array: names kept apart, each descriptor drawn.
for (const library of ["lvgl8", "lvgl9"]) {
    test(`${library}: several pictures, a.png beside a_map.png, each drawn`, { skip: missing("gcc") }, () =>
        in_work((work) => {
            const sources = ["a.png", "a_map.png"];
            const names = array_names(sources, new Set(), library);
            assert.deepEqual(names, ["a", "a_map_2"]);
            const arrays = names.map((name, i) => ({
                name,
                packed: pixels(3 * (i + 2), i),
                width: 3,
                height: i + 2,
                frames: 1,
                source: sources[i],
            }));
            writeFileSync(
                path.join(work, "images.h"),
                header(arrays, { name: "images", form: "bytes", order: "rgb565le", library })
            );
            unit_of(work, library, "images.h", { name: "a" });
            const draw = library === "lvgl8" ? "lv_img_draw" : "lv_image_draw";
            writeFileSync(
                path.join(work, "both.c"),
                `#include "images.h"\nint main(void)\n{\n    return ${draw}(&a) | ${draw}(&a_map_2);\n}\n`
            );
            assert.equal(
                drawn(build(work, "both.c", "c")),
                arrays.map((a) => expected(library, panel_bytes(a.packed, "rgb565le"), orders.rgb565le)).join("")
            );
        })
    );
}

test("TFT_eSPI's header says the setSwapBytes() its values need", () => {
    const packed = pixels(4, 1);
    const call = (form, order) =>
        /tft\.setSwapBytes\((\w+)\)/.exec(
            header([{ name: "logo", packed, width: 2, height: 2, frames: 1, source: "logo.png" }], {
                name: "logo",
                form,
                order,
                library: "tft_espi",
            })
        )[1];
    assert.equal(call("words", "rgb565be"), "true");
    assert.equal(call("memory", "rgb565be"), "false");
    assert.equal(call("words", "rgb565le"), "false");
    // The bytes form is no TFT_eSPI shape: its uint16_t values are written.
    assert.equal(call("bytes", "rgb565be"), "true");
});

test("Adafruit GFX's header builds for AVR, its values in flash", { skip: missing("avr-g++") }, () =>
    in_work((work) => {
        const packed = pixels(100 * 60, 7);
        writeFileSync(
            path.join(work, "logo.h"),
            header([{ name: "logo", packed, width: 100, height: 60, frames: 1, source: "logo.png" }], {
                name: "logo",
                form: "words",
                order: "rgb565be",
                library: "adafruit_gfx",
            })
        );
        const file = unit_of(work, "adafruit_gfx", "logo.h", { name: "logo", form: "words", low_first: false });
        execFileSync(
            "avr-g++",
            ["-x", "c++", "-mmcu=atmega328p", "-Os", "-Wall", "-Wextra", "-Werror", file, "-o", "draw.elf"],
            { cwd: work, stdio: ["ignore", "ignore", "pipe"] }
        );
        // 12,000 bytes of values in flash, not copied into the 2 KB of RAM.
        const sizes = execFileSync("avr-size", ["-A", "draw.elf"], { cwd: work }).toString();
        assert.ok(Number(/^\.data\s+(\d+)/m.exec(sizes)[1]) < 2048, sizes);
        assert.ok(Number(/^\.text\s+(\d+)/m.exec(sizes)[1]) >= 12000, sizes);
    })
);

// LVGL's guards: [library the header is for, its order, the stub it is
// built with, flags, the words the build stops with, or null].
const guards = [
    ["lvgl8", "rgb565le", "lvgl8", ["-DLV_COLOR_16_SWAP=0"], null],
    [
        "lvgl8",
        "rgb565le",
        "lvgl8",
        ["-DLV_COLOR_16_SWAP=1"],
        /set LV_COLOR_DEPTH 16 and LV_COLOR_16_SWAP 0 in lv_conf\.h/,
    ],
    ["lvgl8", "rgb565be", "lvgl8", ["-DLV_COLOR_16_SWAP=1"], null],
    ["lvgl8", "rgb565be", "lvgl8", ["-DLV_COLOR_16_SWAP=0"], /holds RGB565 high byte first: set .* LV_COLOR_16_SWAP 1/],
    ["lvgl8", "rgb565le", "lvgl8", ["-DLV_COLOR_DEPTH=32"], /set LV_COLOR_DEPTH 16/],
    ["lvgl8", "rgb565le", "lvgl9", [], /logo\.h is made for LVGL 8: make it for LVGL 9/],
    ["lvgl9", "rgb565le", "lvgl9", [], null],
    ["lvgl9", "rgb565le", "lvgl8", [], /logo\.h is made for LVGL 9: make it for LVGL 8/],
];
for (const [library, order, stub, flags, stops] of guards) {
    test(
        `${library} header, ${order}, built with ${stub} ${flags.join(" ")}: ${stops ? "stops" : "builds"}`,
        { skip: missing("gcc") },
        () =>
            in_work((work) => {
                const packed = pixels(6, 3);
                writeFileSync(
                    path.join(work, "logo.h"),
                    header([{ name: "logo", packed, width: 3, height: 2, frames: 1, source: "logo.png" }], {
                        name: "logo",
                        form: "bytes",
                        order,
                        library,
                    })
                );
                const file = unit_of(work, library, "logo.h", { name: "logo" }, stub);
                let said = "";
                try {
                    build(work, file, "c", flags);
                } catch (error) {
                    said = error.stderr.toString();
                }
                if (stops) {
                    assert.match(said, /#error/);
                    assert.match(said, stops);
                } else {
                    assert.equal(said, "");
                }
            })
    );
}

test("what no descriptor holds is refused in words", () => {
    const one = (width, height, frames = 1) => [{ width, height, frames }];
    const problem = (library, order, pictures) =>
        header_problem([2], { name: "logo", form: "bytes", order, library }, new Set(), pictures);
    assert.equal(problem("lvgl8", "rgb565le", one(2047, 2047)), "");
    assert.match(problem("lvgl8", "rgb565le", one(2048, 1)), /at most 2,047 x 2,047 pixels/);
    assert.equal(problem("lvgl9", "rgb565le", one(32767, 65535)), "");
    assert.match(problem("lvgl9", "rgb565le", one(32768, 1)), /at most 32,767 x 65,535 pixels/);
    assert.match(problem("lvgl9", "rgb565be", one(1, 1)), /LVGL 9 holds RGB565 low byte first/);
    assert.match(problem("lvgl8", "rgb565le", one(4, 4, 2)), /one picture/);
    assert.equal(problem("esp_lcd", "rgb565be", one(4, 4, 2)), "");
    // Adafruit GFX reads its values from flash on AVR, where an array
    // holds at most 32,767 bytes; TFT_eSPI runs on no AVR.
    const sized = (library) =>
        header_problem([40000], { name: "logo", form: "words", order: "rgb565be", library }, new Set());
    assert.match(sized("adafruit_gfx"), /at most 32,767 bytes/);
    assert.equal(sized("tft_espi"), "");
});

test("no library: the header is the one the options make without it", () => {
    const packed = pixels(21, 5);
    for (const form of ["bytes", "words"]) {
        for (const progmem of [false, true]) {
            const arrays = [{ name: "logo", packed, width: 7, height: 3, frames: 1, source: "logo.png" }];
            const options = { name: "logo", form, order: "bgr565le", progmem };
            assert.equal(header(arrays, { ...options, library: "" }), header(arrays, options));
        }
    }
});
