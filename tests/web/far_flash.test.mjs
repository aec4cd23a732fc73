// On a Mega 2560, arrays in flash past its first 64 KiB: three 150 x 100
// panels in one header linked for an ATmega2560, where avr-nm shows which
// lie past it; the page's note says how many bytes at least, and the
// header's comment the far reads, which build and read those arrays.
//
// Each check skips, saying so, where its tool is missing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { flash_note, header_pieces, near_bytes } from "../../web/shared/header.js";
import { runs } from "./tools.mjs";

const missing = (...tools) =>
    tools
        .filter((t) => !runs("sh", ["-c", `command -v ${t}`]))
        .map((t) => `${t} not found`)
        .join(", ") || false;

const described = { turn: 0, flip: "none", fit: "at its own size", order: "rgb565be", progmem: true };
const pictures = (count, width, height) =>
    Array.from({ length: count }, (_, i) => ({
        name: `p${i}`,
        packed: new Uint8Array(2 * width * height).fill(i + 1),
        width,
        height,
        frames: 1,
        source: `p${i}.png`,
    }));

for (const form of ["bytes", "words"]) {
    test(
        `${form}: three 150 x 100 panels on a Mega 2560, past 64 KiB read with the far form the header names`,
        {
            skip: missing("avr-gcc", "avr-nm"),
        },
        () => {
            const work = mkdtempSync(path.join(tmpdir(), "dromlish-far-"));
            try {
                const arrays = pictures(3, 150, 100);
                const text = Buffer.concat(header_pieces(arrays, { ...described, name: "images", form })).toString(
                    "latin1"
                );
                const read =
                    form === "bytes"
                        ? "pgm_read_byte_far(pgm_get_far_address(p0) + i)"
                        : "pgm_read_word_far(pgm_get_far_address(p0) + 2 * i)";
                assert.match(text.replace(/\n {3}/g, " "), new RegExp(read.replace(/[()+*]/g, "\\$&")));
                writeFileSync(path.join(work, "images.h"), text);
                // Each array read with the far form, as the comment says.
                const far = (name) =>
                    form === "bytes"
                        ? `pgm_read_byte_far(pgm_get_far_address(${name}) + i)`
                        : `pgm_read_word_far(pgm_get_far_address(${name}) + 2 * i)`;
                writeFileSync(
                    path.join(work, "sketch.c"),
                    `#include <avr/pgmspace.h>
#include "images.h"
volatile unsigned out;
int main(void)
{
    for (unsigned long i = 0; i < 150UL * 100; i++)
        out = ${far("p0")} + ${far("p1")} + ${far("p2")};
    return 0;
}
`
                );
                execFileSync(
                    "avr-gcc",
                    ["-mmcu=atmega2560", "-Os", "-Wall", "-Werror", "sketch.c", "-o", "sketch.elf"],
                    {
                        cwd: work,
                        stdio: "pipe",
                    }
                );
                // Where the linker placed each array: avr-nm's address and size.
                const placed = execFileSync("avr-nm", ["-S", "-n", "sketch.elf"], { cwd: work })
                    .toString()
                    .split("\n")
                    .map((line) => /^([0-9a-f]+) ([0-9a-f]+) \S (p\d)$/.exec(line))
                    .filter(Boolean)
                    .map(([, at, size, name]) => ({ name, end: parseInt(at, 16) + parseInt(size, 16) }));
                assert.equal(placed.length, 3);
                const past = placed.reduce((sum, p) => sum + Math.max(0, p.end - near_bytes), 0);
                const bytes = arrays.reduce((sum, a) => sum + a.packed.length, 0);
                // At least as many bytes as the note says lie past it.
                assert.ok(past >= bytes - near_bytes, `${past} bytes past 64 KiB`);
                assert.match(
                    flash_note(bytes),
                    new RegExp(
                        `On a Mega 2560, ${(bytes - near_bytes).toLocaleString("en")} bytes of them at least lie past`
                    )
                );
            } finally {
                rmSync(work, { recursive: true, force: true });
            }
        }
    );
}

// Within 64 KiB, and past what a Mega holds, the note and header say
// nothing of it.
test("the far reads are said only where arrays pass 64 KiB", () => {
    assert.doesNotMatch(flash_note(near_bytes), /64 KiB/);
    assert.doesNotMatch(flash_note(300000), /64 KiB/);
    const within = pictures(2, 150, 100);
    const text = Buffer.concat(header_pieces(within, { ...described, name: "images", form: "bytes" })).toString();
    assert.doesNotMatch(text, /far/);
});
