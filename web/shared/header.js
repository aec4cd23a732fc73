// The C header of converted panels, and what makes an array's name one
// the header can use. Three forms: the bytes as the panel takes them (the
// README's xxd recipe, completed), the pixels' 16-bit values ("words"), or
// values whose bytes, as a little-endian board stores them, are the
// panel's order ("memory", for DMA straight to the panel). Each has
// an include guard made from the name as typed, NAME_WIDTH and NAME_HEIGHT
// (NAME the array's name in capitals; NAME_FRAMES for the frames of an
// animation, one after another), and static const definitions, so that it
// can be included from any number of units of C or C++; with progmem, the
// arrays go into flash on AVR, and stay plain const elsewhere. A header
// holds one array for each picture; its comment says where they came from
// and names every macro it defines.
//
// A header may also take the shape a display library draws (libraries
// below): its array of the values or bytes that library reads, its
// descriptor, and the calls that draw it in its comment.
//
// The text is written as ASCII into pieces of at most piece_size bytes,
// to be saved as one Blob: the header of the largest panel (8192 × 8192,
// about 800 MB of text) is far past the longest string a browser makes.
import { orders, word_of } from "./byte_orders.js";
import { number } from "./words.js";

// avr-gcc takes no array of more bytes than this.
export const max_progmem_bytes = 32767;

// C's keywords up to C23 and C++'s up to C++23 (the header is included
// from either), with the alternative spellings C++ keeps as keywords.
const keywords = new Set(
    (
        "auto break case char const continue default do double else enum extern " +
        "float for goto if inline int long register restrict return short signed sizeof static struct " +
        "switch typedef union unsigned void volatile while alignas alignof bool constexpr false nullptr " +
        "static_assert thread_local true typeof typeof_unqual asm catch class concept consteval constinit " +
        "const_cast co_await co_return co_yield decltype delete dynamic_cast explicit export friend " +
        "mutable namespace new noexcept operator private protected public reinterpret_cast requires " +
        "static_cast template this throw try typeid typename using virtual and and_eq bitand bitor compl " +
        "not not_eq or or_eq xor xor_eq"
    ).split(" ")
);
// Prefixes whose _WIDTH macros <limits.h> and <stdint.h> define (C23,
// and glibc under _GNU_SOURCE), and avr-libc's SREG_H.
const taken_prefix =
    /^(U?INT(_LEAST|_FAST)?(8|16|32|64)|U?INT(PTR|MAX)|S?CHAR|UCHAR|U?SHRT|U?INT|U?L?LONG|BOOL|PTRDIFF|SIG_ATOMIC|SIZE|WCHAR|WINT|SREG)$/;
// Names avr-libc's <avr/pgmspace.h> and <inttypes.h> define as macros,
// and those gcc and g++ define in their GNU modes.
const other_macro =
    /^(pgm_\w*|PRI\w*|SCN\w*|\w*_vect(_num)?|bit_is_(clear|set)|loop_until_bit_is_(clear|set)|linux|unix|i386)$/;

// Names C itself takes for other things: the program's entry, and the
// C library's errno (a macro of <errno.h>).
const taken_names = new Set(["main", "errno"]);

// The name is also the header's file name.
export const max_name_length = 64;

// The names of reserved_names.txt's text: every name the libraries'
// headers declare. Each check of a name below takes them as declared, a
// Set (empty: the names the libraries declare are not looked at).
export function declared_in(text) {
    return text.split("\n").filter((line) => line && !/^[#[]/.test(line));
}

// What is wrong with name as the array's name, or "" when nothing is.
export function c_name_problem(name, declared) {
    if (name.length > max_name_length)
        return `The name has ${name.length} characters, more than the ${max_name_length} a name may have.`;
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name))
        return `"${name}" is no C name: letters, digits and _, not first a digit.`;
    if (name.startsWith("_"))
        return `"${name}" begins with _: names so begun in capitals, as the header's macros are, belong to the compiler.`;
    if (keywords.has(name)) return `"${name}" is a keyword of C or C++; choose another name.`;
    if (taken_names.has(name))
        return `"${name}" is taken by C itself (main for the program, errno by the C library); choose another name.`;
    if (name.endsWith("_t"))
        return `"${name}" ends in _t, as the C library's types do (uint16_t, size_t); choose another name.`;
    if (!/[a-z]/.test(name) || other_macro.test(name))
        return `"${name}" may be a macro of the headers it is compiled with; choose a name with small letters.`;
    if (taken_prefix.test(name.toUpperCase()))
        return `"${name}" gives ${name.toUpperCase()}_WIDTH, which <stdint.h> or <limits.h> defines; choose another name.`;
    if (declared.has(name))
        return `"${name}" is declared by C, C++, POSIX or Arduino headers that code includes beside it; choose another name.`;
    return "";
}

// The array's name made from a file's name: what it holds that a C name
// may hold, in small letters, with "_image" after a name taken, or
// "splash" when nothing of it is usable.
export function c_name_of(file_name, declared) {
    let name = file_name
        .replace(/\.[^.]*$/, "")
        .toLowerCase()
        .replace(/[^a-z0-9]+/g, "_")
        .replace(/^_+|_+$/g, "");
    if (/^[0-9]/.test(name)) name = "image_" + name;
    name = name.slice(0, max_name_length).replace(/_+$/, "");
    if (name && c_name_problem(name, declared)) name = name.slice(0, max_name_length - 6) + "_image";
    return name && !c_name_problem(name, declared) ? name : "splash";
}

// The names a header defines for an array of this name, in any form:
// the array, its length (the bytes form's), its macros, and for LVGL the
// pixels beside its descriptor.
function names_of_array(name, library) {
    const big = name.toUpperCase();
    const lvgl = library?.startsWith("lvgl") ? [`${name}_map`] : [];
    return [name, `${name}_len`, ...lvgl, `${big}_WIDTH`, `${big}_HEIGHT`, `${big}_FRAMES`];
}

// The arrays' names of one header for pictures of these file names: each
// file's own (c_name_of()), with _2, _3 and so on after it where a name it
// would define is one that an earlier array defines (a_len.png beside
// a.png, whose length is a_len; two files of one name), so that the header
// defines no name twice. The guard, the header's name with _H after it,
// is none of them: arrays have no capitals, macros nothing else. library:
// the header's (LVGL's defines NAME_map too).
export function array_names(sources, declared, library = "") {
    const taken = new Set();
    return sources.map((source) => {
        const own = c_name_of(source, declared);
        let name = own;
        for (
            let n = 2;
            names_of_array(name, library).some((defined) => taken.has(defined)) || c_name_problem(name, declared);
            ++n
        )
            name = `${own.slice(0, max_name_length - 1 - String(n).length)}_${n}`;
        for (const defined of names_of_array(name, library)) taken.add(defined);
        return name;
    });
}

// What the values' bits hold, and how they travel, in the words form.
const fields = { RGB565: "red in bits 15-11, green 10-5, blue 4-0", BGR565: "blue in bits 15-11, green 10-5, red 4-0" };
const travel = {
    "high byte first": "high byte first",
    "low byte first": "low byte first, as a little-endian board stores it",
};

const hex_digits = "0123456789abcdef";

// Appends ASCII text to pieces of at most piece_size bytes (16 at least,
// so that a value and its separator always fit in one).
function writer(piece_size) {
    piece_size = Math.max(16, piece_size);
    const pieces = [];
    let piece = new Uint8Array(piece_size),
        used = 0;
    function room(count) {
        if (used + count > piece_size) {
            pieces.push(piece.subarray(0, used));
            piece = new Uint8Array(piece_size);
            used = 0;
        }
    }
    return {
        text(s) {
            for (let i = 0; i < s.length; ++i) {
                room(1);
                piece[used++] = s.charCodeAt(i);
            }
        },
        // "0x" and the value's digits, then the separator.
        hex(value, digits, separator) {
            room(2 + digits + separator.length);
            piece[used++] = 48;
            piece[used++] = 120;
            for (let d = digits - 1; d >= 0; --d) piece[used++] = hex_digits.charCodeAt((value >> (4 * d)) & 15);
            for (let i = 0; i < separator.length; ++i) piece[used++] = separator.charCodeAt(i);
        },
        done() {
            pieces.push(piece.subarray(0, used));
            return pieces;
        },
    };
}

// The boards whose flash most sketches for AVR are built for, and how
// much of it each leaves a sketch (its bootloader takes the rest), as the
// Arduino core's boards.txt gives it.
export const boards = [
    { name: "Uno", chip: "ATmega328P", bytes: 32256 },
    { name: "Nano", chip: "ATmega328P", bytes: 30720 },
    { name: "Leonardo or Micro", chip: "ATmega32U4", bytes: 28672 },
    { name: "Mega 2560", chip: "ATmega2560", bytes: 253952 },
];

const an = (board) => `${/^[AEIOU]/.test(board.name) ? "an" : "a"} ${board.name}`;

// What count bytes of arrays in flash leave each board for the rest of a
// sketch, as sentences.
export function flash_note(count) {
    const fits = boards.filter((b) => count <= b.bytes),
        over = boards.filter((b) => count > b.bytes);
    let text = `In flash: ${number(count)} bytes`;
    if (over.length) {
        const each = over.map((b, i) => `${an(b)} (${number(b.bytes)}${i ? "" : " bytes for a sketch"})`);
        text += `, more than ${each.length > 1 ? `${each.slice(0, -1).join(", ")} or ${each.at(-1)}` : each[0]} holds`;
    }
    text += ".";
    if (fits.length) {
        text +=
            " Left for the rest of a sketch: " +
            fits
                .map((b, i) => `${number(b.bytes - count)}${i ? "" : " bytes"} on ${an(b)} (of ${number(b.bytes)})`)
                .join(", ") +
            ".";
    }
    if (count > near_bytes && count <= boards[3].bytes) {
        text +=
            ` On a Mega 2560, ${number(count - near_bytes)} bytes of them at least lie past the first 64 KiB of flash,` +
            " where pgm_read_byte and pgm_read_word do not reach: the header's comment says what reads them.";
    }
    return text;
}

// What pgm_read_byte and pgm_read_word reach of flash: its first 64 KiB.
export const near_bytes = 65536;

// The display libraries a header can take the shape of ("" for none:
// the form and flash as chosen): the byte order each sends a panel that
// takes high byte first in (low_first, for the page to set), and the form
// it fixes, or "" where the user's choice of uint16_t values stays.
export const libraries = {
    "": {},
    tft_espi: { low_first: false, form: "" },
    adafruit_gfx: { low_first: false, form: "words" },
    lvgl8: { low_first: true, form: "bytes" },
    lvgl9: { low_first: true, form: "bytes" },
    esp_lcd: { low_first: false, form: "bytes" },
};

// The form and flash a header is written in: the options' own, or its
// library's (TFT_eSPI takes either uint16_t form, Adafruit GFX reads its
// values from flash on AVR, the others hold bytes in plain const).
function shape_of(options) {
    const library = options.library || "";
    if (!library) return { library, form: options.form, progmem: options.progmem };
    const fixed = libraries[library].form;
    const form = fixed || (options.form === "bytes" ? "words" : options.form);
    return { library, form, progmem: library === "adafruit_gfx" };
}

const lvgl_limits = { lvgl8: [2047, 2047], lvgl9: [32767, 65535] };

// What stops a header of arrays of the sizes given (bytes) in the
// options' form, or "". pictures ([{ width, height, frames }], where
// known) are held against the descriptor's fields.
export function header_problem(sizes, options, declared, pictures = []) {
    const problem = c_name_problem(options.name, declared);
    if (problem) return problem;
    const { library, progmem } = shape_of(options);
    if (library === "lvgl9" && !orders[options.order].low_first)
        return "LVGL 9 holds RGB565 low byte first: choose a low byte first order.";
    const limits = lvgl_limits[library];
    if (limits && pictures.some((p) => p.frames > 1))
        return "An LVGL descriptor holds one picture: leave the frames unchecked, or choose no library.";
    if (limits && pictures.some((p) => p.width > limits[0] || p.height > limits[1]))
        return `LVGL ${library.slice(4)} takes at most ${number(limits[0])} x ${number(limits[1])} pixels: make the panel smaller.`;
    const largest = Math.max(...sizes);
    if (progmem && largest > max_progmem_bytes) {
        return (
            `In flash on AVR (PROGMEM) an array holds at most ${number(max_progmem_bytes)} ` +
            `bytes, and ${sizes.length > 1 ? "the largest of these panels" : "this panel"} takes ` +
            `${number(largest)}: ${options.library ? "choose no library" : 'leave "in flash on AVR" unchecked'}, or make the panel smaller.`
        );
    }
    return "";
}

// What the page should say of a name before the header is made: where its
// macros are also another spelling's, or ones that sketches and display
// settings often define themselves; "" for nothing.
export function name_warning(name, declared) {
    const big = name.toUpperCase();
    const said = [];
    if (/[A-Z]/.test(name) && !c_name_problem(name, declared)) {
        said.push(
            `${big}_WIDTH and ${big}_HEIGHT are also the macros of ${name.toLowerCase()} and of every other ` +
                "spelling in other capitals: two such headers in one unit redefine them."
        );
    }
    const common = /^(SCREEN|TFT|LCD|OLED|DISPLAY)(_|$)/.exec(big);
    if (common) {
        said.push(
            `${big}_WIDTH and ${big}_HEIGHT begin with ${common[1]}, as macros that sketches and display ` +
                "settings often define themselves: another name keeps them apart."
        );
    }
    return said.join(" ");
}

// A file's name as comment text: printable ASCII, no end of a comment.
function in_comment(text) {
    return text.replace(/[^ -~]/g, "?").replace(/\*\//g, "*?/");
}

// Words joined into lines of at most 100 characters, each after indent.
function wrapped(words, indent) {
    const lines = [];
    let line = "";
    for (const word of words) {
        if (line && indent.length + line.length + 1 + word.length > 100) {
            lines.push(indent + line);
            line = word;
        } else {
            line = line ? `${line} ${word}` : word;
        }
    }
    lines.push(indent + line);
    return lines.join("\n");
}

// The names and macros a header defines, in order, for its comment.
function defined_names(arrays, options) {
    const names = [`${options.name}_H`];
    const lvgl = options.library.startsWith("lvgl");
    for (const { name, frames } of arrays) {
        const big = name.toUpperCase();
        names.push(
            `${big}_WIDTH`,
            `${big}_HEIGHT`,
            ...(frames > 1 ? [`${big}_FRAMES`] : []),
            ...(lvgl ? [`${name}_map`] : []),
            name,
            ...(options.form === "bytes" && !lvgl ? [`${name}_len`] : [])
        );
    }
    return names;
}

// arrays: [{ name, packed: the panel's pixels as the kernel writes them
// (RGB565, high byte first; frames one after another), width, height,
// frames, source: the file's name, colour: the name of the colour profile
// its colours were converted from, or none }]; options: { name (the array's, or
// with several arrays the header's), form: "bytes" | "words" | "memory",
// library (a key of libraries, "" or none for none), order (one of
// orders), progmem, turn: degrees, flip: "none" | "horizontal" |
// "vertical", fit: words of how each picture lies on its panel }. Returns
// the header's pieces of ASCII; header_problem() must have found nothing.
export function header_pieces(arrays, options, piece_size = 1 << 24) {
    options = { ...options, ...shape_of(options) };
    const { form, order, progmem, library } = options;
    const { words, bytes } = orders[order];
    const out = writer(piece_size);
    const line = (s) => out.text(s + "\n");
    const type = form === "bytes" ? (library.startsWith("lvgl") ? "uint8_t" : "unsigned char") : "uint16_t";
    const pixels_are = (a) =>
        a.frames > 1
            ? `${a.frames} frames of ${a.width} x ${a.height} pixels, one after another, each`
            : `${a.width} x ${a.height} pixels`;
    const layout = arrays.length > 1 ? "their pixels" : pixels_are(arrays[0]);
    const as =
        form === "bytes"
            ? `${words}, ${bytes}`
            : form === "memory"
              ? `${words} as uint16_t values whose bytes, as a little-endian board stores them, are the panel's ${bytes} (values of the high byte first swapped): send the array's bytes as they lie (DMA)`
              : library === "adafruit_gfx" && orders[order].low_first
                ? `${words} values with their bytes swapped, sent high byte first for the panel's ${bytes}`
                : `${words} values (${fields[words]}); send each ${travel[bytes]}`;
    const flipped = { none: "not flipped", horizontal: "flipped horizontally", vertical: "flipped vertically" }[
        options.flip
    ];
    const names = defined_names(arrays, options);
    // One picture's first line as the recipe writes it; several pictures'
    // files named in lines of 100 characters at most, none cut in two.
    const sources = arrays.map((a, i) => `${in_comment(a.source)}${i < arrays.length - 1 ? "," : ":"}`);
    const from = ["From", ...sources, ...`${layout} from the top left, row by row: ${as}.`.split(" ")];
    line(`/* ${arrays.length > 1 ? wrapped(from, "   ").slice(3) : from.join(" ")}`);
    line(`   Turned ${options.turn} degrees, ${flipped}, ${options.fit}; ${kind_words(options, type)}.`);
    // Each picture's colour profile its colours were converted from.
    for (const a of arrays)
        if (a.colour)
            line(wrapped(`${in_comment(a.source)}: ${in_comment(a.colour)}, converted to sRGB.`.split(" "), "   "));
    if (library) line(wrapped(draw_words(arrays, options).split(" "), "   "));
    if (progmem && arrays.reduce((sum, a) => sum + a.packed.length, 0) > near_bytes) {
        const { name } = arrays[0];
        const read =
            form === "bytes"
                ? `pgm_read_byte_far(pgm_get_far_address(${name}) + i)`
                : `pgm_read_word_far(pgm_get_far_address(${name}) + 2 * i)`;
        line(
            wrapped(
                `On a Mega 2560 an array the linker places past the first 64 KiB of flash (avr-nm -n shows where each lies) is read with ${read}, as avr-libc's <avr/pgmspace.h> offers: pgm_read_${form === "bytes" ? "byte" : "word"} does not reach it.`.split(
                    " "
                ),
                "   "
            )
        );
    }
    line(
        wrapped(
            [
                ..."Defines".concat(names.length > 1 ? ` ${names.slice(0, -1).join(", ")} and` : "").split(" "),
                `${names.at(-1)}. */`,
            ],
            "   "
        )
    );
    line(`#ifndef ${options.name}_H`);
    line(`#define ${options.name}_H`);
    if (library.startsWith("lvgl")) lvgl_guards(line, options);
    else if (form !== "bytes") line("#include <stdint.h>");
    if (library === "tft_espi") {
        line("#ifndef PROGMEM");
        line("#define PROGMEM");
        line("#endif");
    }
    if (progmem) {
        line("#ifdef __AVR__");
        line("#include <avr/pgmspace.h>");
        line("#endif");
    }
    for (const a of arrays) array(out, line, a, arrays.length > 1, type, options);
    line("#endif");
    return out.done();
}

// One array of the header, with its macros.
function array(out, line, a, several, type, { form, order, progmem, library }) {
    const { name, packed, width, height, frames } = a;
    const big = name.toUpperCase();
    if (several)
        line(`/* ${in_comment(a.source)}: ${frames > 1 ? `${frames} frames of ` : ""}${width} x ${height} pixels */`);
    line(`#define ${big}_WIDTH ${width}`);
    line(`#define ${big}_HEIGHT ${height}`);
    if (frames > 1) line(`#define ${big}_FRAMES ${frames}`);
    const bound =
        form === "bytes" ? "" : `(unsigned long)${frames > 1 ? `${big}_FRAMES * ` : ""}${big}_WIDTH * ${big}_HEIGHT`;
    const lvgl = library.startsWith("lvgl");
    const definition = lvgl
        ? `static const LV_ATTRIBUTE_MEM_ALIGN uint8_t ${name}_map[]`
        : `static const ${type} ${name}[${bound}]${library === "tft_espi" ? " PROGMEM" : ""}`;
    if (progmem) {
        line("#ifdef __AVR__");
        line(`${definition} PROGMEM = {`);
        line("#else");
        line(`${definition} = {`);
        line("#endif");
    } else {
        line(`${definition} = {`);
    }
    const pixels = packed.length >> 1;
    const { low_first } = orders[order];
    if (form === "bytes") {
        // As xxd writes them: 12 a line.
        const count = packed.length;
        for (let p = 0, i = 0; p < pixels; ++p) {
            const w = word_of((packed[2 * p] << 8) | packed[2 * p + 1], order);
            for (const b of low_first ? [w & 255, w >> 8] : [w >> 8, w & 255]) {
                if (i % 12 === 0) out.text("  ");
                ++i;
                out.hex(b, 2, i === count ? "\n" : i % 12 === 0 ? ",\n" : ", ");
            }
        }
    } else {
        // The plain values, or with their bytes swapped: in the panel's
        // order in a little-endian board's memory ("memory"), or sent high
        // byte first by Adafruit GFX to a panel that takes the low first.
        const swap = form === "memory" ? !low_first : library === "adafruit_gfx" && low_first;
        for (let p = 0; p < pixels; ++p) {
            if (p % 8 === 0) out.text("  ");
            const w = word_of((packed[2 * p] << 8) | packed[2 * p + 1], order);
            out.hex(swap ? ((w & 255) << 8) | (w >> 8) : w, 4, p === pixels - 1 ? "\n" : p % 8 === 7 ? ",\n" : ", ");
        }
    }
    line("};");
    if (lvgl) lvgl_descriptor(line, a, library);
    else if (form === "bytes") line(`static const unsigned long ${name}_len = ${packed.length}UL;`);
}

// What the array holds, for the comment's second line.
function kind_words({ form, library }, type) {
    if (library === "lvgl8") return "bytes (uint8_t) of an lv_img_dsc_t";
    if (library === "lvgl9") return "bytes (uint8_t) of an lv_image_dsc_t";
    if (form === "bytes") return `bytes (${type})`;
    return form === "memory" ? "uint16_t values in the panel's order in memory" : "uint16_t values";
}

// The calls that draw the first array with its library, as its comment
// says them.
function draw_words(arrays, { library, form, order, name: header }) {
    const { name, frames } = arrays[0];
    const big = name.toUpperCase();
    const size = `${big}_WIDTH, ${big}_HEIGHT`;
    const low_first = orders[order].low_first;
    const calls = {
        tft_espi: `TFT_eSPI 2.5, after TFT_eSPI.h: tft.setSwapBytes(${form === "words" && !low_first}); tft.pushImage(0, 0, ${size}, ${name});`,
        adafruit_gfx: `Adafruit GFX 1.11: tft.drawRGBBitmap(0, 0, ${name}, ${size});`,
        esp_lcd: `ESP-IDF 5's esp_lcd: esp_lcd_panel_draw_bitmap(panel, 0, 0, ${size}, ${name});`,
        lvgl8: `LVGL 8.3, LV_COLOR_DEPTH 16 and LV_COLOR_16_SWAP ${low_first ? 0 : 1} in lv_conf.h (${header}.h stops the build otherwise): lv_img_set_src(lv_img_create(lv_scr_act()), &${name});`,
        lvgl9: `LVGL 9, which swaps RGB565 for the panel in its flush (lv_draw_sw_rgb565_swap()): lv_image_set_src(lv_image_create(lv_screen_active()), &${name});`,
    };
    const frame =
        frames > 1
            ? ` Frame f from ${name} + f * ${big}_WIDTH * ${big}_HEIGHT${library === "esp_lcd" ? " * 2" : ""}.`
            : "";
    return `For ${calls[library]}${arrays.length > 1 ? " Each array alike." : ""}${frame}`;
}

// LVGL's header, where LV_LVGL_H_INCLUDE_SIMPLE says it is, and the
// settings the bytes are made for, or the build stops saying what to set.
function lvgl_guards(line, { library, order, name }) {
    const swap = orders[order].low_first ? 0 : 1;
    const eight = library === "lvgl8";
    line(`#if defined(LV_LVGL_H_INCLUDE_SIMPLE)
#include "lvgl.h"
#else
#include "lvgl/lvgl.h"
#endif
#if LVGL_VERSION_MAJOR ${eight ? "!= 8" : "< 9"}
#error "${name}.h is made for LVGL ${eight ? "8: make it for LVGL 9" : "9: make it for LVGL 8"} (For the library)"
#endif`);
    if (eight) {
        line(`#if LV_COLOR_DEPTH != 16 || LV_COLOR_16_SWAP != ${swap}
#error "${name}.h holds RGB565 ${swap ? "high" : "low"} byte first: set LV_COLOR_DEPTH 16 and LV_COLOR_16_SWAP ${swap} in lv_conf.h, or make it in your order"
#endif`);
    }
    line(`#ifndef LV_ATTRIBUTE_MEM_ALIGN
#define LV_ATTRIBUTE_MEM_ALIGN
#endif`);
}

// The descriptor of one array's pixels, its fields in their declared order.
function lvgl_descriptor(line, { name, width, height }, library) {
    const header =
        library === "lvgl8"
            ? `lv_img_dsc_t ${name} = {
    .header = {.cf = LV_IMG_CF_TRUE_COLOR, .always_zero = 0, .reserved = 0, .w = ${width}, .h = ${height}},`
            : `lv_image_dsc_t ${name} = {
    .header = {.magic = LV_IMAGE_HEADER_MAGIC,
               .cf = LV_COLOR_FORMAT_RGB565,
               .flags = 0, .w = ${width}, .h = ${height}, .stride = ${2 * width}, .reserved_2 = 0},`;
    line(`static const ${header}
    .data_size = ${2 * width * height},
    .data = ${name}_map,
};`);
}
