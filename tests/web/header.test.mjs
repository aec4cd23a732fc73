// The page's C headers: the bytes form is what the recipe (docs/recipes.md) makes
// from xxd; every form, in every byte and channel order, compiles with gcc
// and g++ as strictly as firmware builds do, included twice in one unit
// and from two units, and gives the bytes ffmpeg lays out from the
// program's vesk.raw; the PROGMEM form compiles with avr-gcc up to the
// largest array it takes. Array names: every macro the header's includes
// define, and every name that gives one of them, is refused.
//
// Each check skips, saying so, where its tool is missing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
    array_names,
    boards,
    c_name_of,
    c_name_problem,
    declared_in,
    flash_note,
    header_pieces,
    header_problem,
    max_progmem_bytes,
    name_warning,
} from "../../web/shared/header.js";
import { orders } from "../../web/shared/byte_orders.js";
import { failing, header_of_name, header_sets, parse_reserved } from "./reserved_names.mjs";
import { runs } from "./tools.mjs";

const sources = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const reserved_text = readFileSync(path.join(sources, "web", "shared", "reserved_names.txt"), "utf8");
const declared = new Set(declared_in(reserved_text));
const program = path.resolve(
    process.env.DROMLISH || path.join(process.env.DROMLISH_WEB || "build/web", "native", "dromlish")
);

const has = (tool) => runs("sh", ["-c", `command -v ${tool}`]);
const missing = (...tools) =>
    tools
        .filter((t) => !has(t))
        .map((t) => `${t} not found`)
        .join(", ") || false;

function in_work(body) {
    const work = mkdtempSync(path.join(tmpdir(), "dromlish-header-"));
    try {
        return body(work);
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

const described = { turn: 0, flip: "none", fit: "at its own size" };
// The header of one panel's packed pixels.
function header(packed, width, height, options, piece_size) {
    return Buffer.concat(
        header_pieces(
            [{ name: options.name, packed, width, height, frames: 1, source: "logo.png" }],
            { ...described, ...options },
            piece_size
        )
    ).toString("latin1");
}

// The program's vesk.raw of width × height pixels of noise.
function program_output(work, width, height) {
    const input = Buffer.alloc(3 * width * height);
    for (let i = 0; i < input.length; ++i) input[i] = (i * 2654435761 + 12345) >>> 24;
    writeFileSync(path.join(work, "in.dat"), input);
    execFileSync(program, ["in.dat"], { cwd: work });
    return readFileSync(path.join(work, "vesk.raw"));
}

function ffmpeg_layout(work, vesk, width, height, order) {
    if (order === "rgb565be") return vesk;
    execFileSync(
        "ffmpeg",
        [
            "-v",
            "error",
            "-y",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "rgb565be",
            "-s",
            `${width}x${height}`,
            "-i",
            "vesk.raw",
            "-f",
            "rawvideo",
            "-pix_fmt",
            order,
            "out.raw",
        ],
        { cwd: work }
    );
    return readFileSync(path.join(work, "out.raw"));
}

// The recipe for the page's bytes form (docs/recipes.md), word for word.
const recipe = `name=splash width=320 height=240 source=logo.png turn=0 flip='not flipped' fit='at its own size'
N=$(printf %s "$name" | tr a-z A-Z)
{
  printf '/* From %s: %s x %s pixels from the top left, row by row: RGB565, high byte first.\\n' "$source" "$width" "$height"
  printf '   Turned %s degrees, %s, %s; bytes (unsigned char).\\n' "$turn" "$flip" "$fit"
  printf '   Defines %s_H, %s_WIDTH, %s_HEIGHT, %s and %s_len. */\\n' "$name" "$N" "$N" "$name" "$name"
  printf '#ifndef %s_H\\n#define %s_H\\n#define %s_WIDTH %s\\n#define %s_HEIGHT %s\\n' "$name" "$name" "$N" "$width" "$N" "$height"
  xxd -i -n "$name" vesk.raw |
    sed -e 's/^unsigned char/static const unsigned char/' -e 's/^unsigned int \\(.*\\);$/static const unsigned long \\1UL;/'
  echo '#endif'
} > "$name.h"
`;

test("the recipes hold the bytes form's recipe", () => {
    assert.ok(
        readFileSync(path.join(sources, "docs", "recipes.md"), "utf8").includes(recipe.trimEnd().replace(/^/gm, "    "))
    );
});

// Lengths around xxd's 12 bytes a line.
for (const [width, height] of [
    [1, 1],
    [6, 1],
    [12, 1],
    [13, 1],
    [320, 240],
]) {
    test(`${width} x ${height}: the bytes form is the recipe's header`, { skip: missing("xxd") }, () =>
        in_work((work) => {
            const bytes = Uint8Array.from({ length: 2 * width * height }, (_, i) => (i * 37 + 11) & 255);
            writeFileSync(path.join(work, "vesk.raw"), bytes);
            execFileSync("sh", ["-c", recipe.replace("width=320 height=240", `width=${width} height=${height}`)], {
                cwd: work,
            });
            assert.equal(
                header(bytes, width, height, { name: "splash", form: "bytes", order: "rgb565be" }),
                readFileSync(path.join(work, "splash.h"), "latin1")
            );
        })
    );
}

test("pieces of any size make the same header", () => {
    const bytes = Uint8Array.from({ length: 2 * 37 * 11 }, (_, i) => (i * 101) & 255);
    for (const form of ["bytes", "words"]) {
        const options = { name: "logo", form, order: "bgr565le", progmem: true };
        const whole = header(bytes, 37, 11, options);
        for (const size of [16, 17, 100, 4096])
            assert.equal(header(bytes, 37, 11, options, size), whole, `${form}, pieces of ${size}`);
        assert.ok(
            header_pieces(
                [{ name: "logo", packed: bytes, width: 37, height: 11, frames: 1, source: "logo.png" }],
                { ...described, ...options },
                100
            ).every((piece) => piece.length <= 100)
        );
    }
});

// The comment of a header of many pictures: every line of it at most 100
// characters, every file named, whole, in order.
test("many pictures: the comment's lines wrapped at 100 characters, every file named", () => {
    const sources = Array.from({ length: 26 }, (_, i) => `splash screen ${String.fromCharCode(97 + i)}.png`);
    const arrays = array_names(sources, declared).map((name, i) => ({
        name,
        packed: Uint8Array.of(i, 0),
        width: 1,
        height: 1,
        frames: 1,
        source: sources[i],
    }));
    for (const form of ["bytes", "words"]) {
        const text = Buffer.concat(
            header_pieces(arrays, { ...described, name: "images", form, order: "bgr565le" })
        ).toString("latin1");
        const comment = text.slice(0, text.indexOf("*/") + 2).split("\n");
        assert.deepEqual(
            comment.filter((line) => line.length > 100),
            [],
            form
        );
        assert.ok(comment.length > 3, form);
        const from = comment.join(" ").replace(/\s+/g, " ");
        assert.ok(from.startsWith(`/* From ${sources.join(", ")}: their pixels from the top left`), from);
    }
});

// The unit firmware might be: the header twice, its sizes as a bound and
// as case labels, and what it would send, as bytes, printed one a line.
function unit(name, form, order, main) {
    const big = name.toUpperCase();
    const send =
        form === "bytes"
            ? `for (unsigned long i = 0; i < ${name}_len; i++) printf("%u\\n", (unsigned)${name}[i]);`
            : `for (unsigned long i = 0; i < sizeof ${name} / sizeof ${name}[0]; i++) {
               unsigned v = ${name}[i];
               printf(${order.endsWith("le") ? '"%u\\n%u\\n", v & 255u, v >> 8' : '"%u\\n%u\\n", v >> 8, v & 255u'});
           }`;
    return `#include <stdio.h>
#include "${name}.h"
#include "${name}.h"
static char rows[${big}_HEIGHT];
int ${main ? "side" : "other_side"}(int x);
int ${main ? "side" : "other_side"}(int x)
{
    switch (x) {
    case ${big}_WIDTH: return 1;
    case ${big}_HEIGHT + 100000: return 2;
    default: return (int)sizeof rows;
    }
}
${
    main
        ? `int other_side(int x);
int main(void)
{
    ${send}
    return side(0) + other_side(0) == 2 * ${big}_HEIGHT ? 0 : 1;
}`
        : ""
}
`;
}

const strict = ["-Wall", "-Wextra", "-pedantic", "-Werror"];
const compilers = [
    ["gcc", ["-x", "c"]],
    ["gcc", ["-x", "c", "-std=c2x", "-D_GNU_SOURCE"]],
    ["g++", ["-x", "c++"]],
    ["g++", ["-x", "c++", "-std=c++20", "-D_GNU_SOURCE"]],
];
const forms = ["bytes", "words"].flatMap((form) =>
    [false, true].flatMap((progmem) => Object.keys(orders).map((order) => ({ form, progmem, order })))
);

test(
    "every form in every order: compiles from two units, sends ffmpeg's bytes",
    { skip: missing("gcc", "g++", "ffmpeg") },
    () =>
        in_work((work) => {
            const [width, height] = [21, 5];
            const vesk = program_output(work, width, height);
            for (const { form, progmem, order } of forms) {
                const name = `logo_${form}`;
                writeFileSync(
                    path.join(work, `${name}.h`),
                    header(vesk, width, height, { name, form, order, progmem })
                );
                writeFileSync(path.join(work, "a.c"), unit(name, form, order, true));
                writeFileSync(path.join(work, "b.c"), unit(name, form, order, false));
                const want = [...ffmpeg_layout(work, vesk, width, height, order)].join("\n") + "\n";
                for (const [cc, flags] of compilers) {
                    const what = `${form}, ${order}${progmem ? ", PROGMEM" : ""}, ${cc} ${flags.join(" ")}`;
                    execFileSync(cc, [...strict, ...flags, "a.c", "b.c", "-o", "send"], { cwd: work });
                    assert.equal(execFileSync(path.join(work, "send")).toString(), want, what);
                }
            }
        })
);

// An AVR unit that reads the array from flash.
function avr_unit(name, form) {
    const read = form === "bytes" ? "pgm_read_byte" : "pgm_read_word";
    return `#include "${name}.h"
#include "${name}.h"
unsigned long sum(void);
unsigned long sum(void)
{
    unsigned long total = 0;
    for (unsigned long i = 0; i < (unsigned long)${name.toUpperCase()}_WIDTH * ${name.toUpperCase()}_HEIGHT; i++)
        total += ${read}(&${name}[i]);
    return total;
}
`;
}

test(
    "the PROGMEM form with avr-gcc: in flash, and refused past the largest array it takes",
    { skip: missing("avr-gcc", "avr-objdump") },
    () =>
        in_work((work) => {
            const compile = (name, form, packed, width, height) => {
                writeFileSync(
                    path.join(work, `${name}.h`),
                    header(packed, width, height, { name, form, order: "rgb565be", progmem: true })
                );
                writeFileSync(path.join(work, "avr.c"), avr_unit(name, form));
                execFileSync(
                    "avr-gcc",
                    ["-mmcu=atmega328p", "-Os", "-std=c11", ...strict, "-c", "avr.c", "-o", "avr.o"],
                    { cwd: work, stdio: ["ignore", "ignore", "pipe"] }
                );
                return execFileSync("avr-objdump", ["-t", "avr.o"], { cwd: work }).toString();
            };
            for (const form of ["bytes", "words"]) {
                const symbols = compile("splash", form, new Uint8Array(2 * 7 * 3), 7, 3);
                assert.match(symbols, /\.progmem\.data\s+\S+\s+splash$/m, form);
            }
            // The largest panel whose bytes fit, and one pixel more: what the page
            // refuses, avr-gcc refuses too.
            const fits = new Uint8Array(max_progmem_bytes - 1),
                over = new Uint8Array(max_progmem_bytes + 1);
            assert.equal(header_problem([fits.length], { name: "splash", progmem: true }, declared), "");
            compile("splash", "bytes", fits, fits.length / 2, 1);
            assert.match(
                header_problem([over.length], { name: "splash", progmem: true }, declared),
                /at most 32,767 bytes/
            );
            assert.equal(header_problem([over.length], { name: "splash", progmem: false }, declared), "");
            assert.throws(() => compile("splash", "bytes", over, over.length / 2, 1), /too large|exceeds/);
        })
);

// Array names: a C name that is no keyword of C or C++, ends in no _t,
// gives no macro the includes define, short enough to be a file's name.
const names = [
    ["splash", ""],
    ["logo2", ""],
    ["x".repeat(64), ""],
    ["intx", ""],
    ["size_image", ""],
    ["Splash", ""],
    ["int", /keyword/],
    ["typeof", /keyword/],
    ["static_assert", /keyword/],
    ["class", /keyword/],
    ["new", /keyword/],
    ["template", /keyword/],
    ["and", /keyword/],
    ["uint16_t", /ends in _t/],
    ["size_t", /ends in _t/],
    ["size", /SIZE_WIDTH/],
    ["Int8", /INT8_WIDTH/],
    ["_x9", /begins with _/],
    ["PROGMEM", /macro/],
    ["INT8_MAX", /macro/],
    ["pgm_read_byte", /macro/],
    ["linux", /macro/],
    ["x".repeat(65), /65 characters/],
    ["main", /taken by C/],
    ["errno", /taken by C/],
    ["mainly", ""],
    ["", /no C name/],
    ["9lives", /no C name/],
    ["a-b", /no C name/],
    ["été", /no C name/],
];
for (const [name, problem] of names) {
    test(`array name ${JSON.stringify(name.length > 20 ? `${name.slice(0, 4)}… (${name.length} characters)` : name)}`, () => {
        if (problem === "") assert.equal(c_name_problem(name, declared), "");
        else assert.match(c_name_problem(name, declared), problem);
    });
}

// The macros a compiler's headers define, less those of the compiler's
// own (_ and __ names).
function macros(cc, flags, includes) {
    const text = execFileSync(cc, [...flags, "-dM", "-E", "-"], {
        input: includes.map((h) => `#include <${h}>\n`).join(""),
    }).toString();
    return [...text.matchAll(/^#define ([A-Za-z]\w*)/gm)].map((m) => m[1]);
}

test(
    "every macro of <stdint.h>, <limits.h> and avr-libc's <avr/pgmspace.h>: refused, and every name giving one",
    { skip: missing("gcc", "g++", "avr-gcc") },
    () => {
        const defined = new Set([
            ...macros("gcc", ["-x", "c", "-std=c2x", "-D_GNU_SOURCE"], ["stdint.h", "limits.h"]),
            ...macros("g++", ["-x", "c++"], ["stdint.h", "limits.h"]),
            ...macros("avr-gcc", ["-mmcu=atmega328p", "-x", "c"], ["avr/pgmspace.h", "stdint.h"]),
        ]);
        const accepted = [];
        for (const macro of defined) {
            if (c_name_problem(macro, declared) === "") accepted.push(macro);
            const derived = /^(\w+)_(WIDTH|HEIGHT|H)$/.exec(macro);
            if (derived && c_name_problem(derived[1].toLowerCase(), declared) === "")
                accepted.push(`${derived[1].toLowerCase()} (giving ${macro})`);
        }
        assert.deepEqual(accepted, []);
    }
);

test("the array's name from a file's name", () => {
    for (const [file, name] of [
        ["splash.png", "splash"],
        ["My Logo-2.png", "my_logo_2"],
        ["240x240.bmp", "image_240x240"],
        ["class.png", "class_image"],
        ["size.png", "size_image"],
        ["...png", "splash"],
        ["main.png", "main_image"],
        ["errno.png", "errno_image"],
        ["été.png", "t"],
        [`${"a".repeat(80)}.png`, "a".repeat(64)],
    ])
        assert.equal(c_name_of(file, declared), name, file);
});

// The names the C and C++ libraries, POSIX's common headers and the
// Arduino core declare (web/shared/reserved_names.txt), both ways: each listed
// name's header fails to compile beside the headers of its set, and the
// page refuses it; accepted names, near them too, build beside every set.
const accepted_names = [
    "splash",
    "logo",
    "Logo",
    "icon",
    "frame",
    "boot_screen",
    "font",
    "arrow",
    "battery",
    "index_image",
    "clock_image",
    "time_image",
    "log_image",
    "random_image",
    "setup_image",
    "pin",
    "value",
    "mode",
    "buffer",
    "pixels",
    "string",
    "stream",
    "client",
    "server",
];

test(
    "names the libraries declare: refused, and each fails to build beside its headers; others build",
    {
        skip:
            missing("gcc", "g++", "avr-gcc", "avr-g++") ||
            (!existsSync("/usr/share/arduino/hardware/arduino/avr/cores/arduino/Arduino.h") &&
                "arduino-core-avr not installed"),
    },
    async () => {
        for (const name of [
            "index",
            "clock",
            "time",
            "log",
            "free",
            "random",
            "signal",
            "y0",
            "printf",
            "setup",
            "Serial",
            // Types: an array of that name hides them from the sketch after it.
            "String",
            "Print",
            "Stream",
            "Client",
            "Server",
            "IPAddress",
            "tm",
            "timeval",
            // The cores of ESP32 and of ArduinoCore-API's boards, ESP-IDF.
            "min",
            "max",
            "PinStatus",
            "voidFuncPtr",
            "arduino",
            "esp_lcd_panel_init",
        ])
            assert.match(c_name_problem(name, declared), /declared by/, name);
        for (const name of accepted_names) assert.equal(c_name_problem(name, declared), "", name);
        const lists = parse_reserved(reserved_text);
        assert.deepEqual(
            Object.keys(lists),
            header_sets.map((set) => set.name)
        );
        const header_of = await header_of_name();
        in_work((work) => {
            for (const set of header_sets) {
                const listed = lists[set.name];
                const found = failing(set, listed, header_of, work);
                assert.deepEqual(
                    listed.filter((name) => !found.has(name)),
                    [],
                    `${set.name}: listed, yet built`
                );
                assert.deepEqual(
                    [...failing(set, accepted_names, header_of, work)],
                    [],
                    `${set.name}: accepted, yet failed`
                );
            }
        });
    }
);

test("a name taken by a library, as a file's: the array gets _image after it", () => {
    for (const [file, name] of [
        ["clock.png", "clock_image"],
        ["index.png", "index_image"],
        ["time.gif", "time_image"],
        ["y0.bmp", "y0_image"],
        ["Setup.png", "setup_image"],
    ])
        assert.equal(c_name_of(file, declared), name, file);
});

test(
    "Logo and logo: both headers in one unit, each array there; the comment names every macro defined",
    { skip: missing("gcc", "g++") },
    () =>
        in_work((work) => {
            const bytes = Uint8Array.of(0x12, 0x34, 0x56, 0x78);
            for (const form of ["bytes", "words"]) {
                for (const name of ["Logo", "logo"])
                    writeFileSync(path.join(work, `${name}.h`), header(bytes, 2, 1, { name, form, order: "rgb565be" }));
                writeFileSync(
                    path.join(work, "both.c"),
                    `#include <stdio.h>
#include "Logo.h"
#include "logo.h"
int main(void)
{
    printf("%u %u\\n", (unsigned)Logo[0], (unsigned)logo[1]);
    return LOGO_WIDTH == 2 ? 0 : 1;
}
`
                );
                for (const [cc, flags] of compilers) {
                    execFileSync(cc, [...strict, ...flags, "both.c", "-o", "both"], { cwd: work });
                    assert.equal(
                        execFileSync(path.join(work, "both")).toString(),
                        form === "bytes" ? "18 52\n" : "4660 22136\n"
                    );
                }
            }
            // What the comment says it defines: the macros the header adds to what
            // its includes define, and its arrays, no more and no fewer.
            const arrays = [
                { name: "logo", packed: bytes, width: 1, height: 1, frames: 2, source: "anim.gif" },
                { name: "Icon", packed: bytes.subarray(0, 2), width: 1, height: 1, frames: 1, source: "icon.png" },
            ];
            for (const form of ["bytes", "words"]) {
                for (const [list, options] of [
                    [arrays.slice(0, 1), { name: "logo" }],
                    [arrays, { name: "images" }],
                ]) {
                    const text = Buffer.concat(
                        header_pieces(list, { ...described, form, order: "rgb565le", progmem: true, ...options })
                    ).toString("latin1");
                    const said = /Defines ([^]*?)\. \*\//
                        .exec(text)[1]
                        .replace(/\s+/g, " ")
                        .replace(" and ", ", ")
                        .split(", ");
                    writeFileSync(path.join(work, "h.h"), text);
                    const macros_of = (input) =>
                        new Set(
                            [
                                ...execFileSync("gcc", ["-dM", "-E", "-x", "c", "-"], { cwd: work, input })
                                    .toString()
                                    .matchAll(/^#define (\w+)/gm),
                            ].map((m) => m[1])
                        );
                    const before = macros_of("#include <stdint.h>\n"),
                        after = macros_of('#include "h.h"\n');
                    const defined = [...after].filter((m) => !before.has(m));
                    const declared = [...text.matchAll(/^static const \w+(?: \w+)* (\w+)(?:\[|\s=)/gm)].map(
                        (m) => m[1]
                    );
                    assert.deepEqual(
                        said.sort(),
                        [...new Set([...defined, ...declared])].sort(),
                        `${form}, ${list.length} arrays`
                    );
                }
            }
        })
);

// Several pictures' arrays: no name one defines is another's (a_len.png's
// array beside a.png's length, one file's name twice), in either form,
// frames or not: the header builds in C and C++, every array there.
test(
    "several pictures whose names would meet: each array named apart, the header builds in gcc and g++",
    { skip: missing("gcc", "g++") },
    () =>
        in_work((work) => {
            const sources = [
                "a_len.png",
                "a.png",
                "a_len_len.png",
                "logo.png",
                "logo.gif",
                "logo_2.png",
                "Logo.PNG",
                "a_2_len.png",
            ];
            const names = array_names(sources, declared);
            assert.deepEqual(names.slice(0, 3), ["a_len", "a_2", "a_len_len_2"]);
            const arrays = names.map((name, i) => ({
                name,
                packed: Uint8Array.of(i, 1, 2, 3).subarray(0, i % 2 ? 4 : 2),
                width: 1,
                height: 1,
                frames: i % 2 ? 2 : 1,
                source: sources[i],
            }));
            for (const form of ["bytes", "words"]) {
                const text = Buffer.concat(
                    header_pieces(arrays, { ...described, name: "images", form, order: "rgb565be" })
                ).toString("latin1");
                const said = /Defines ([^]*?)\. \*\//
                    .exec(text)[1]
                    .replace(/\s+/g, " ")
                    .replace(" and ", ", ")
                    .split(", ");
                assert.equal(new Set(said).size, said.length, `${form}: ${said.join(", ")}`);
                writeFileSync(path.join(work, "images.h"), text);
                writeFileSync(
                    path.join(work, "all.c"),
                    `#include <stdio.h>
#include "images.h"
#include "images.h"
int main(void)
{
${names.map((name, i) => `    printf("%u %u\\n", (unsigned)${name}[0], (unsigned)${name.toUpperCase()}_${i % 2 ? "FRAMES" : "WIDTH"});\n`).join("")}    return 0;
}
`
                );
                const want = names.map((_, i) => `${form === "bytes" ? i : i * 256 + 1} ${i % 2 ? 2 : 1}\n`).join("");
                for (const [cc, flags] of compilers) {
                    execFileSync(cc, [...strict, ...flags, "all.c", "-o", "all"], { cwd: work });
                    assert.equal(
                        execFileSync(path.join(work, "all")).toString(),
                        want,
                        `${form}, ${cc} ${flags.join(" ")}`
                    );
                }
            }
        })
);

test("names whose macros are another spelling's or common ones: warned, not refused", () => {
    assert.match(name_warning("Logo", declared), /LOGO_WIDTH and LOGO_HEIGHT are also the macros of logo/);
    for (const [name, macro] of [
        ["screen", "SCREEN_WIDTH"],
        ["tft", "TFT_WIDTH"],
        ["lcd_logo", "LCD_LOGO_WIDTH"],
        ["oled", "OLED_WIDTH"],
        ["display", "DISPLAY_WIDTH"],
    ]) {
        assert.match(
            name_warning(name, declared),
            new RegExp(`${macro} and .* sketches and display settings often define`),
            name
        );
        assert.equal(c_name_problem(name, declared), "", name);
    }
    for (const name of ["logo", "splash", "screens_2", "tftx"]) assert.equal(name_warning(name, declared), "", name);
});

// The boards' figures as the Arduino core's boards.txt has them, and what
// an ATmega328P links: a 32,766-byte array is more than an Uno keeps for a
// sketch (its 32 KiB less the bootloader's 512 bytes), as the page says.
test(
    "PROGMEM: what fits which board, as boards.txt and avr-gcc's linker say",
    {
        skip:
            missing("avr-gcc") ||
            (!existsSync("/usr/share/arduino/hardware/arduino/avr/boards.txt") && "arduino-core-avr not installed"),
    },
    () =>
        in_work((work) => {
            const boards_txt = readFileSync("/usr/share/arduino/hardware/arduino/avr/boards.txt", "utf8");
            const size_of = (key) =>
                Number(new RegExp(`^${key.replace(/\./g, "\\.")}=(\\d+)$`, "m").exec(boards_txt)[1]);
            assert.deepEqual(
                boards.map((b) => b.bytes),
                [
                    size_of("uno.upload.maximum_size"),
                    size_of("nano.menu.cpu.atmega328.upload.maximum_size"),
                    size_of("leonardo.upload.maximum_size"),
                    size_of("mega.menu.cpu.atmega2560.upload.maximum_size"),
                ]
            );
            const uno = boards[0].bytes;
            for (const count of [20000, 32766]) {
                const name = "splash";
                writeFileSync(
                    path.join(work, `${name}.h`),
                    header(new Uint8Array(count), count / 2, 1, {
                        name,
                        form: "bytes",
                        order: "rgb565be",
                        progmem: true,
                    })
                );
                writeFileSync(
                    path.join(work, "sketch.c"),
                    `#include <avr/pgmspace.h>
#include "splash.h"
volatile unsigned char out;
int main(void)
{
    for (unsigned long i = 0; i < splash_len; i++)
        out = pgm_read_byte(&splash[i]);
    return 0;
}
`
                );
                let linked = true;
                try {
                    execFileSync(
                        "avr-gcc",
                        [
                            "-mmcu=atmega328p",
                            "-Os",
                            "sketch.c",
                            "-o",
                            "sketch.elf",
                            `-Wl,--defsym=__TEXT_REGION_LENGTH__=${uno}`,
                        ],
                        { cwd: work, stdio: "pipe" }
                    );
                } catch (error) {
                    assert.match(error.stderr.toString(), /will not fit|overflow/);
                    linked = false;
                }
                const note = flash_note(count);
                assert.equal(linked, count === 20000, `${count} bytes`);
                if (linked)
                    assert.match(
                        note,
                        new RegExp(
                            `Left for the rest of a sketch: ${(uno - count).toLocaleString("en")} bytes on an Uno`
                        )
                    );
                else assert.match(note, /more than an Uno \(32,256 bytes for a sketch\)/);
            }
        })
);
