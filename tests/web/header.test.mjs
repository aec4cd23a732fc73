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
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { c_name_of, c_name_problem, header_pieces, header_problem, max_progmem_bytes } from "../../web/header.js";
import { orders } from "../../web/order.js";

const sources = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const program = path.resolve(process.env.DROMLISH || path.join(process.env.DROMLISH_WEB || "build/web",
                                                               "native", "dromlish"));

function has(tool) {
    try {
        execFileSync("sh", ["-c", `command -v ${tool}`], { stdio: "ignore" });
        return true;
    } catch {
        return false;
    }
}
const missing = (...tools) => tools.filter((t) => !has(t)).map((t) => `${t} not found`).join(", ") || false;

function in_work(body) {
    const work = mkdtempSync(path.join(tmpdir(), "dromlish-header-"));
    try {
        return body(work);
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

function header(packed, width, height, options, piece_size) {
    return Buffer.concat(header_pieces(packed, width, height, options, piece_size)).toString("latin1");
}

// The program's vesk.raw of width × height pixels of noise.
function program_output(work, width, height) {
    const input = Buffer.alloc(3 * width * height);
    for (let i = 0; i < input.length; ++i)
        input[i] = (i * 2654435761 + 12345) >>> 24;
    writeFileSync(path.join(work, "in.dat"), input);
    execFileSync(program, ["in.dat"], { cwd: work });
    return readFileSync(path.join(work, "vesk.raw"));
}

function ffmpeg_layout(work, vesk, width, height, order) {
    if (order === "rgb565be")
        return vesk;
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb565be", "-s", `${width}x${height}`,
                            "-i", "vesk.raw", "-f", "rawvideo", "-pix_fmt", order, "out.raw"], { cwd: work });
    return readFileSync(path.join(work, "out.raw"));
}

// The recipe for the page's bytes form (docs/recipes.md), word for word.
const recipe = `name=splash width=320 height=240
N=$(printf %s "$name" | tr a-z A-Z)
{
  printf '/* %s x %s pixels from the top left, row by row: RGB565, high byte first */\\n' "$width" "$height"
  printf '#ifndef %s_H\\n#define %s_H\\n#define %s_WIDTH %s\\n#define %s_HEIGHT %s\\n' "$N" "$N" "$N" "$width" "$N" "$height"
  xxd -i -n "$name" vesk.raw |
    sed -e 's/^unsigned char/static const unsigned char/' -e 's/^unsigned int \\(.*\\);$/static const unsigned long \\1UL;/'
  echo '#endif'
} > "$name.h"
`;

test("the recipes hold the bytes form's recipe", () => {
    assert.ok(readFileSync(path.join(sources, "docs", "recipes.md"), "utf8").includes(recipe.trimEnd().replace(/^/gm, "    ")));
});

// Lengths around xxd's 12 bytes a line.
for (const [width, height] of [[1, 1], [6, 1], [12, 1], [13, 1], [320, 240]]) {
    test(`${width} x ${height}: the bytes form is the recipe's header`, { skip: missing("xxd") }, () => in_work((work) => {
        const bytes = Uint8Array.from({ length: 2 * width * height }, (_, i) => (i * 37 + 11) & 255);
        writeFileSync(path.join(work, "vesk.raw"), bytes);
        execFileSync("sh", ["-c", recipe.replace("width=320 height=240", `width=${width} height=${height}`)],
                     { cwd: work });
        assert.equal(header(bytes, width, height, { name: "splash", form: "bytes", order: "rgb565be" }),
                     readFileSync(path.join(work, "splash.h"), "latin1"));
    }));
}

test("pieces of any size make the same header", () => {
    const bytes = Uint8Array.from({ length: 2 * 37 * 11 }, (_, i) => (i * 101) & 255);
    for (const form of ["bytes", "words"]) {
        const options = { name: "logo", form, order: "bgr565le", progmem: true };
        const whole = header(bytes, 37, 11, options);
        for (const size of [16, 17, 100, 4096])
            assert.equal(header(bytes, 37, 11, options, size), whole, `${form}, pieces of ${size}`);
        assert.ok(header_pieces(bytes, 37, 11, options, 100).every((piece) => piece.length <= 100));
    }
});

// The unit firmware might be: the header twice, its sizes as a bound and
// as case labels, and what it would send, as bytes, printed one a line.
function unit(name, form, order, main) {
    const big = name.toUpperCase();
    const send = form === "bytes"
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
${main ? `int other_side(int x);
int main(void)
{
    ${send}
    return side(0) + other_side(0) == 2 * ${big}_HEIGHT ? 0 : 1;
}` : ""}
`;
}

const strict = ["-Wall", "-Wextra", "-pedantic", "-Werror"];
const compilers = [
    ["gcc", ["-x", "c"]], ["gcc", ["-x", "c", "-std=c2x", "-D_GNU_SOURCE"]],
    ["g++", ["-x", "c++"]], ["g++", ["-x", "c++", "-std=c++20", "-D_GNU_SOURCE"]],
];
const forms = ["bytes", "words"].flatMap((form) => [false, true].flatMap((progmem) =>
    Object.keys(orders).map((order) => ({ form, progmem, order }))));

test("every form in every order: compiles from two units, sends ffmpeg's bytes",
     { skip: missing("gcc", "g++", "ffmpeg") }, () => in_work((work) => {
    const [width, height] = [21, 5];
    const vesk = program_output(work, width, height);
    for (const { form, progmem, order } of forms) {
        const name = `logo_${form}`;
        writeFileSync(path.join(work, `${name}.h`), header(vesk, width, height, { name, form, order, progmem }));
        writeFileSync(path.join(work, "a.c"), unit(name, form, order, true));
        writeFileSync(path.join(work, "b.c"), unit(name, form, order, false));
        const want = [...ffmpeg_layout(work, vesk, width, height, order)].join("\n") + "\n";
        for (const [cc, flags] of compilers) {
            const what = `${form}, ${order}${progmem ? ", PROGMEM" : ""}, ${cc} ${flags.join(" ")}`;
            execFileSync(cc, [...strict, ...flags, "a.c", "b.c", "-o", "send"], { cwd: work });
            assert.equal(execFileSync(path.join(work, "send")).toString(), want, what);
        }
    }
}));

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

test("the PROGMEM form with avr-gcc: in flash, and refused past the largest array it takes",
     { skip: missing("avr-gcc", "avr-objdump") }, () => in_work((work) => {
    const compile = (name, form, packed, width, height) => {
        writeFileSync(path.join(work, `${name}.h`),
                      header(packed, width, height, { name, form, order: "rgb565be", progmem: true }));
        writeFileSync(path.join(work, "avr.c"), avr_unit(name, form));
        execFileSync("avr-gcc", ["-mmcu=atmega328p", "-Os", "-std=c11", ...strict, "-c", "avr.c", "-o", "avr.o"],
                     { cwd: work, stdio: ["ignore", "ignore", "pipe"] });
        return execFileSync("avr-objdump", ["-t", "avr.o"], { cwd: work }).toString();
    };
    for (const form of ["bytes", "words"]) {
        const symbols = compile("splash", form, new Uint8Array(2 * 7 * 3), 7, 3);
        assert.match(symbols, /\.progmem\.data\s+\S+\s+splash$/m, form);
    }
    // The largest panel whose bytes fit, and one pixel more: what the page
    // refuses, avr-gcc refuses too.
    const fits = new Uint8Array(max_progmem_bytes - 1), over = new Uint8Array(max_progmem_bytes + 1);
    assert.equal(header_problem(fits.length, { name: "splash", progmem: true }), "");
    compile("splash", "bytes", fits, fits.length / 2, 1);
    assert.match(header_problem(over.length, { name: "splash", progmem: true }), /at most 32,767 bytes/);
    assert.equal(header_problem(over.length, { name: "splash", progmem: false }), "");
    assert.throws(() => compile("splash", "bytes", over, over.length / 2, 1), /too large|exceeds/);
}));

// Array names: a C name that is no keyword of C or C++, ends in no _t,
// gives no macro the includes define, short enough to be a file's name.
const names = [
    ["splash", ""], ["logo2", ""], ["x".repeat(64), ""], ["intx", ""], ["size_image", ""], ["Splash", ""],
    ["int", /keyword/], ["typeof", /keyword/], ["static_assert", /keyword/], ["class", /keyword/],
    ["new", /keyword/], ["template", /keyword/], ["and", /keyword/], ["uint16_t", /ends in _t/],
    ["size_t", /ends in _t/], ["size", /SIZE_WIDTH/], ["Int8", /INT8_WIDTH/], ["_x9", /begins with _/],
    ["PROGMEM", /macro/], ["INT8_MAX", /macro/], ["pgm_read_byte", /macro/], ["linux", /macro/], ["x".repeat(65), /65 characters/],
    ["main", /taken by C/], ["errno", /taken by C/], ["mainly", ""],
    ["", /no C name/], ["9lives", /no C name/], ["a-b", /no C name/], ["été", /no C name/],
];
for (const [name, problem] of names) {
    test(`array name ${JSON.stringify(name.length > 20 ? `${name.slice(0, 4)}… (${name.length} characters)` : name)}`, () => {
        if (problem === "")
            assert.equal(c_name_problem(name), "");
        else
            assert.match(c_name_problem(name), problem);
    });
}

// The macros a compiler's headers define, less those of the compiler's
// own (_ and __ names).
function macros(cc, flags, includes) {
    const text = execFileSync(cc, [...flags, "-dM", "-E", "-"],
                              { input: includes.map((h) => `#include <${h}>\n`).join("") }).toString();
    return [...text.matchAll(/^#define ([A-Za-z]\w*)/gm)].map((m) => m[1]);
}

test("every macro of <stdint.h>, <limits.h> and avr-libc's <avr/pgmspace.h>: refused, and every name giving one",
     { skip: missing("gcc", "g++", "avr-gcc") }, () => {
    const defined = new Set([
        ...macros("gcc", ["-x", "c", "-std=c2x", "-D_GNU_SOURCE"], ["stdint.h", "limits.h"]),
        ...macros("g++", ["-x", "c++"], ["stdint.h", "limits.h"]),
        ...macros("avr-gcc", ["-mmcu=atmega328p", "-x", "c"], ["avr/pgmspace.h", "stdint.h"]),
    ]);
    const accepted = [];
    for (const macro of defined) {
        if (c_name_problem(macro) === "")
            accepted.push(macro);
        const derived = /^(\w+)_(WIDTH|HEIGHT|H)$/.exec(macro);
        if (derived && c_name_problem(derived[1].toLowerCase()) === "")
            accepted.push(`${derived[1].toLowerCase()} (giving ${macro})`);
    }
    assert.deepEqual(accepted, []);
});

test("the array's name from a file's name", () => {
    for (const [file, name] of [["splash.png", "splash"], ["My Logo-2.png", "my_logo_2"], ["240x240.bmp", "image_240x240"],
                                ["class.png", "class_image"], ["size.png", "size_image"], ["...png", "splash"],
                                ["main.png", "main_image"], ["errno.png", "errno_image"],
                                ["été.png", "t"], [`${"a".repeat(80)}.png`, "a".repeat(64)]])
        assert.equal(c_name_of(file), name, file);
});
