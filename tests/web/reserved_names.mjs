// The names a header's array may not take because the headers firmware
// and programs include beside it declare them: what makes
// web/shared/reserved_names.txt, and what its test compiles.
//
//     node tests/web/reserved_names.mjs > web/shared/reserved_names.txt
//
// For each set of headers below (the C and C++ standard libraries, POSIX's
// common headers, avr-libc and the Arduino core), the candidates are the
// identifiers in the headers as the compiler sees them, and the stem of
// each one that ends in _len (the header defines NAME_len). A candidate is
// kept where the page's own header under that name, included after the
// set's headers, does not compile: all of a set's candidates are tried in
// one compilation, each in a file of its own, and a file named in an error
// is a name refused. Each name is listed under the first set it fails in.
// Run it on a machine with gcc, g++, gcc-avr, avr-libc and
// arduino-core-avr; another version of a library may declare other names.
// The cores that cannot be installed here (ESP32's Arduino core,
// ArduinoCore-API's, ESP-IDF's esp_lcd) are sets of one header in
// tests/web/cores/, which declares their global names as the core's own
// header does and says which header that is.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const arduino = "/usr/share/arduino/hardware/arduino/avr";
const cores = path.join(path.dirname(fileURLToPath(import.meta.url)), "cores");

const c_headers = (
    "assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h " +
    "math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h " +
    "stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h"
).split(" ");
const posix_headers = "strings.h unistd.h fcntl.h sys/types.h sys/stat.h sys/time.h".split(" ");
const cxx_headers = (
    "algorithm any array atomic bit bitset charconv chrono codecvt complex condition_variable " +
    "deque exception filesystem forward_list fstream functional future initializer_list iomanip ios iosfwd " +
    "iostream istream iterator limits list locale map memory mutex new numeric optional ostream queue random " +
    "ratio regex set shared_mutex sstream stack stdexcept streambuf string string_view system_error thread " +
    "tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector " +
    "cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef " +
    "cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype"
).split(" ");
const avr_headers = [
    "avr/io.h",
    "avr/pgmspace.h",
    "avr/interrupt.h",
    "avr/eeprom.h",
    "avr/sleep.h",
    "avr/wdt.h",
    "util/delay.h",
    "stdint.h",
    "stdlib.h",
    "string.h",
    "stdio.h",
    "math.h",
];
// The core's classes that network libraries and their sketches include.
const arduino_network_headers = ["Client.h", "Server.h", "Udp.h", "IPAddress.h"];
const avr_flags = [
    "-mmcu=atmega328p",
    "-Os",
    "-DF_CPU=16000000L",
    "-DARDUINO=10807",
    "-DARDUINO_AVR_UNO",
    "-DARDUINO_ARCH_AVR",
    `-I${arduino}/cores/arduino`,
    `-I${arduino}/variants/standard`,
];

// The sets, in the order their names are listed: { name, compiler, flags,
// headers }.
export const header_sets = [
    { name: "C", compiler: "gcc", flags: ["-x", "c"], headers: [...c_headers, ...posix_headers] },
    {
        name: "C, GNU",
        compiler: "gcc",
        flags: ["-x", "c", "-std=c2x", "-D_GNU_SOURCE"],
        headers: [...c_headers, ...posix_headers],
    },
    {
        name: "C++",
        compiler: "g++",
        flags: ["-x", "c++"],
        headers: [...cxx_headers, ...posix_headers, "math.h", "stdlib.h"],
    },
    { name: "AVR", compiler: "avr-gcc", flags: ["-x", "c", ...avr_flags], headers: [...avr_headers, "Arduino.h"] },
    {
        name: "Arduino",
        compiler: "avr-g++",
        flags: ["-x", "c++", ...avr_flags],
        headers: [...avr_headers, "Arduino.h", ...arduino_network_headers],
    },
    { name: "ESP32 Arduino", compiler: "g++", flags: ["-x", "c++", `-I${cores}`], headers: ["esp32_arduino.h"] },
    {
        name: "ArduinoCore-API",
        compiler: "g++",
        flags: ["-x", "c++", "-ftrack-macro-expansion=0", `-I${cores}`],
        headers: ["arduino_api.h"],
    },
    { name: "ESP-IDF esp_lcd", compiler: "gcc", flags: ["-x", "c", `-I${cores}`], headers: ["esp_lcd.h"] },
];

export function includes(set) {
    return set.headers.map((h) => `#include <${h}>\n`).join("");
}

// The header set's preprocessed text and its macros' names.
function seen_by(set) {
    const run = (extra) =>
        execFileSync(set.compiler, [...set.flags, ...extra, "-E", "-"], {
            input: includes(set),
            maxBuffer: 1 << 28,
        }).toString();
    return run(["-P"]) + run(["-dM"]);
}

// Of names, those whose header, included after the set's headers, does
// not compile: all tried in one compilation, each in a file of its own, a
// file named in an error a name that fails. The headers of x and of x_len
// would take each other's names (x's header defines x_len): those are
// tried in compilations apart, by how many _len their names end in.
// A name the set declares as a type in C++ (String, Print in the Arduino
// core; tm) compiles beside the array of that name, which hides the type
// from the code after it: `String s;` in the sketch then fails. Such a
// name is tried with a use of it as a type after its header.
export function failing(set, names, header_of, dir) {
    mkdirSync(path.join(dir, "types"), { recursive: true });
    const type_use = (name) => `types/${name}.h`;
    for (const name of names)
        writeFileSync(path.join(dir, type_use(name)), `typedef ${name} dromlish_type_of_${name};\n`);
    const compile = (unit) => {
        writeFileSync(path.join(dir, "unit.c"), unit);
        try {
            execFileSync(set.compiler, [...set.flags, "-fmax-errors=0", "-w", "-fsyntax-only", "unit.c"], {
                cwd: dir,
                stdio: ["ignore", "ignore", "pipe"],
                maxBuffer: 1 << 28,
            });
            return [];
        } catch (error) {
            return [...error.stderr.toString().matchAll(/^(?:\.\/)?(types\/)?([A-Za-z]\w*)\.h:\d+:\d+: error:/gm)].map(
                (m) => m[2]
            );
        }
    };
    const not_types = new Set(compile(includes(set) + names.map((n) => `#include "${type_use(n)}"\n`).join("")));
    const groups = new Map();
    for (const name of names) {
        const depth = /((?:_len)*)$/.exec(name)[1].length / 4;
        groups.set(depth, [...(groups.get(depth) || []), name]);
    }
    const found = new Set();
    for (const group of groups.values()) {
        const unit = [includes(set)];
        for (const name of group) {
            writeFileSync(path.join(dir, `${name}.h`), header_of(name));
            // Each header's guard undone after it, so that no guard can
            // take a later file's name.
            unit.push(`#include "${name}.h"\n#undef ${name}_H\n`);
            if (!not_types.has(name)) unit.push(`#include "${type_use(name)}"\n`);
        }
        for (const name of compile(unit.join(""))) found.add(name);
    }
    return found;
}

// { set name: [names refused, sorted] }; header_of(name): the page's
// header for that name; accept(name): whether the page's other rules
// would take it.
export function refused_names(header_of, accept) {
    const dir = mkdtempSync(path.join(tmpdir(), "dromlish-names-"));
    try {
        const taken = new Set(),
            out = {};
        for (const set of header_sets) {
            const text = seen_by(set);
            const candidates = new Set();
            for (const [word] of text.matchAll(/[A-Za-z_]\w*/g)) {
                candidates.add(word);
                if (word.endsWith("_len")) candidates.add(word.slice(0, -4));
            }
            const tried = [...candidates].filter((n) => accept(n) && !taken.has(n)).sort();
            const found = failing(set, tried, header_of, dir);
            out[set.name] = tried.filter((n) => found.has(n));
            out[set.name].forEach((n) => taken.add(n));
        }
        return out;
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// The page's header for name: one pixel, its bytes in flash on AVR.
export async function header_of_name() {
    const { header_pieces } = await import("../../web/shared/header.js");
    return (name) =>
        Buffer.concat(
            header_pieces(
                [{ name, packed: Uint8Array.of(1, 2), width: 1, height: 1, frames: 1, source: "picture.png" }],
                { name, form: "bytes", order: "rgb565be", progmem: true, turn: 0, flip: "none", fit: "at its own size" }
            )
        ).toString("latin1");
}

// The sections of the list's text: { set name: [names] }.
export function parse_reserved(text) {
    const out = {};
    let section = null;
    for (const line of text.split("\n")) {
        if (line.startsWith("[") && line.endsWith("]")) out[(section = line.slice(1, -1))] = [];
        else if (line && !line.startsWith("#")) out[section].push(line);
    }
    return out;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const { c_name_problem } = await import("../../web/shared/header.js");
    const found = refused_names(await header_of_name(), (name) => c_name_problem(name, new Set()) === "");
    process.stdout.write(`# The names an array of the page's headers may not take: each is declared by
# the headers included beside it, and the page's header under that name
# does not compile there. Made, not written, on a machine with gcc, g++,
# gcc-avr, avr-libc and arduino-core-avr:
#     node tests/web/reserved_names.mjs > web/shared/reserved_names.txt
# Each name is listed under the first set of headers it fails beside;
# tests/web/reserved_names.mjs says which headers each set holds.
${Object.entries(found)
    .map(([set, names]) => `[${set}]\n${names.join("\n")}\n`)
    .join("")}`);
}
