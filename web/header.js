// The C header of a converted panel, and what makes an array's name one
// the header can use. Two forms: the bytes as the panel takes them (the
// README's xxd recipe, completed), or the pixels' 16-bit values. Either has
// an include guard, NAME_WIDTH and NAME_HEIGHT (NAME the array's name in
// capitals), and static const definitions, so that it can be included
// from any number of units of C or C++; with progmem, the array goes
// into flash on AVR, and stays plain const elsewhere.
//
// The text is written as ASCII into pieces of at most piece_size bytes,
// to be saved as one Blob: the header of the largest panel (8192 × 8192,
// about 800 MB of text) is far past the longest string a browser makes.
import { orders, word_of } from "./order.js";

// avr-gcc takes no array of more bytes than this.
export const max_progmem_bytes = 32767;

// C's keywords up to C23 and C++'s up to C++23 (the header is included
// from either), with the alternative spellings C++ keeps as keywords.
const keywords = new Set(("auto break case char const continue default do double else enum extern " +
    "float for goto if inline int long register restrict return short signed sizeof static struct " +
    "switch typedef union unsigned void volatile while alignas alignof bool constexpr false nullptr " +
    "static_assert thread_local true typeof typeof_unqual asm catch class concept consteval constinit " +
    "const_cast co_await co_return co_yield decltype delete dynamic_cast explicit export friend " +
    "mutable namespace new noexcept operator private protected public reinterpret_cast requires " +
    "static_cast template this throw try typeid typename using virtual and and_eq bitand bitor compl " +
    "not not_eq or or_eq xor xor_eq").split(" "));
// Prefixes whose _WIDTH macros <limits.h> and <stdint.h> define (C23,
// and glibc under _GNU_SOURCE), and avr-libc's SREG_H.
const taken_prefix = /^(U?INT(_LEAST|_FAST)?(8|16|32|64)|U?INT(PTR|MAX)|S?CHAR|UCHAR|U?SHRT|U?INT|U?L?LONG|BOOL|PTRDIFF|SIG_ATOMIC|SIZE|WCHAR|WINT|SREG)$/;
// Names avr-libc's <avr/pgmspace.h> and <inttypes.h> define as macros,
// and those gcc and g++ define in their GNU modes.
const other_macro = /^(pgm_\w*|PRI\w*|SCN\w*|\w*_vect(_num)?|bit_is_(clear|set)|loop_until_bit_is_(clear|set)|linux|unix|i386)$/;

// Names C itself takes for other things: the program's entry, and the
// C library's errno (a macro of <errno.h>).
const taken_names = new Set(["main", "errno"]);

// The name is also the header's file name.
export const max_name_length = 64;

// What is wrong with name as the array's name, or "" when nothing is.
export function c_name_problem(name) {
    if (name.length > max_name_length)
        return `The name has ${name.length} characters, more than the ${max_name_length} a name may have.`;
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name))
        return `"${name}" is no C name: letters, digits and _, not first a digit.`;
    if (name.startsWith("_"))
        return `"${name}" begins with _: names so begun in capitals, as the header's macros are, belong to the compiler.`;
    if (keywords.has(name))
        return `"${name}" is a keyword of C or C++; choose another name.`;
    if (taken_names.has(name))
        return `"${name}" is taken by C itself (main for the program, errno by the C library); choose another name.`;
    if (name.endsWith("_t"))
        return `"${name}" ends in _t, as the C library's types do (uint16_t, size_t); choose another name.`;
    if (!/[a-z]/.test(name) || other_macro.test(name))
        return `"${name}" may be a macro of the headers it is compiled with; choose a name with small letters.`;
    if (taken_prefix.test(name.toUpperCase()))
        return `"${name}" gives ${name.toUpperCase()}_WIDTH, which <stdint.h> or <limits.h> defines; choose another name.`;
    return "";
}

// The array's name made from a file's name: what it holds that a C name
// may hold, in small letters, or "splash" when nothing of it is usable.
export function c_name_of(file_name) {
    let name = file_name.replace(/\.[^.]*$/, "").toLowerCase().replace(/[^a-z0-9]+/g, "_")
        .replace(/^_+|_+$/g, "");
    if (/^[0-9]/.test(name))
        name = "image_" + name;
    name = name.slice(0, max_name_length).replace(/_+$/, "");
    if (name && c_name_problem(name))
        name = name.slice(0, max_name_length - 6) + "_image";
    return name && !c_name_problem(name) ? name : "splash";
}

// What the values' bits hold, and how they travel, in the words form.
const fields = { RGB565: "red in bits 15-11, green 10-5, blue 4-0",
                 BGR565: "blue in bits 15-11, green 10-5, red 4-0" };
const travel = { "high byte first": "high byte first",
                 "low byte first": "low byte first, as a little-endian board stores it" };

const hex_digits = "0123456789abcdef";

// Appends ASCII text to pieces of at most piece_size bytes (16 at least,
// so that a value and its separator always fit in one).
function writer(piece_size) {
    piece_size = Math.max(16, piece_size);
    const pieces = [];
    let piece = new Uint8Array(piece_size), used = 0;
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
            for (let d = digits - 1; d >= 0; --d)
                piece[used++] = hex_digits.charCodeAt((value >> (4 * d)) & 15);
            for (let i = 0; i < separator.length; ++i)
                piece[used++] = separator.charCodeAt(i);
        },
        done() {
            pieces.push(piece.subarray(0, used));
            return pieces;
        },
    };
}

// What stops the header of count bytes in the options' form, or "".
export function header_problem(count, options) {
    const problem = c_name_problem(options.name);
    if (problem)
        return problem;
    if (options.progmem && count > max_progmem_bytes) {
        return `In flash on AVR (PROGMEM) an array holds at most ${max_progmem_bytes.toLocaleString("en")} ` +
               `bytes, and this panel's are ${count.toLocaleString("en")}: leave "in flash on AVR" ` +
               "unchecked, or make the panel smaller.";
    }
    return "";
}

// packed: the panel's pixels as the kernel writes them (RGB565, high byte
// first); options: { name, form: "bytes" | "words", order (one of orders),
// progmem }. Returns the header's pieces of ASCII; header_problem() must
// have found nothing.
export function header_pieces(packed, width, height, options, piece_size = 1 << 24) {
    const { name, form, order, progmem } = options;
    const big = name.toUpperCase();
    const { words, bytes } = orders[order];
    const out = writer(piece_size);
    const line = (s) => out.text(s + "\n");
    const type = form === "bytes" ? "unsigned char" : "uint16_t";
    const bound = form === "bytes" ? "" : `(unsigned long)${big}_WIDTH * ${big}_HEIGHT`;
    const pixels_are = `${width} x ${height} pixels from the top left, row by row`;
    line(form === "bytes"
        ? `/* ${pixels_are}: ${words}, ${bytes} */`
        : `/* ${pixels_are}: ${words} values (${fields[words]}); send each ${travel[bytes]} */`);
    line(`#ifndef ${big}_H`);
    line(`#define ${big}_H`);
    if (form === "words")
        line("#include <stdint.h>");
    line(`#define ${big}_WIDTH ${width}`);
    line(`#define ${big}_HEIGHT ${height}`);
    const array = `static const ${type} ${name}[${bound}]`;
    if (progmem) {
        line("#ifdef __AVR__");
        line("#include <avr/pgmspace.h>");
        line(`${array} PROGMEM = {`);
        line("#else");
        line(`${array} = {`);
        line("#endif");
    } else {
        line(`${array} = {`);
    }
    const pixels = packed.length >> 1;
    const low_first = order.endsWith("le");
    if (form === "bytes") {
        // As xxd writes them: 12 a line.
        const count = packed.length;
        for (let p = 0, i = 0; p < pixels; ++p) {
            const w = word_of((packed[2 * p] << 8) | packed[2 * p + 1], order);
            for (const b of low_first ? [w & 255, w >> 8] : [w >> 8, w & 255]) {
                if (i % 12 === 0)
                    out.text("  ");
                ++i;
                out.hex(b, 2, i === count ? "\n" : i % 12 === 0 ? ",\n" : ", ");
            }
        }
    } else {
        for (let p = 0; p < pixels; ++p) {
            if (p % 8 === 0)
                out.text("  ");
            const w = word_of((packed[2 * p] << 8) | packed[2 * p + 1], order);
            out.hex(w, 4, p === pixels - 1 ? "\n" : p % 8 === 7 ? ",\n" : ", ");
        }
    }
    line("};");
    if (form === "bytes")
        line(`static const unsigned long ${name}_len = ${packed.length}UL;`);
    line("#endif");
    return out.done();
}
