// The page's C headers: the bytes form is what the README's recipe makes
// (`xxd -i -n NAME vesk.raw`, made const), the uint16_t form holds each
// pixel's two bytes as one value, high byte first, with width and height.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { c_name_problem, header_text } from "../../web/download.js";

function xxd_available() {
    try {
        execFileSync("xxd", ["-v"], { stdio: "ignore" });
        return true;
    } catch {
        return false;
    }
}

// Lengths around xxd's 12 bytes a line and the 8 values a line.
for (const length of [2, 12, 24, 26, 4096]) {
    const bytes = Uint8Array.from({ length }, (_, i) => (i * 37 + 11) & 255);
    test(`${length} bytes: the recipe's header`, { skip: !xxd_available() && "xxd not found" }, () => {
        const work = mkdtempSync(path.join(tmpdir(), "dromlish-header-"));
        try {
            writeFileSync(path.join(work, "vesk.raw"), bytes);
            const recipe = execFileSync("sh", ["-c",
                "xxd -i -n splash vesk.raw | sed 's/^unsigned/const unsigned/'"], { cwd: work }).toString();
            assert.equal(header_text(bytes, length / 2, 1, "bytes", "splash"), recipe);
        } finally {
            rmSync(work, { recursive: true, force: true });
        }
    });
}

test("uint16_t values: high byte first, width and height, 8 a line", () => {
    const bytes = Uint8Array.of(0xf8, 0x00, 0x07, 0xe0, 0x00, 0x1f, 0xff, 0xff, 0x51, 0xa2,
                                0x00, 0x00, 0x08, 0x21, 0x12, 0x34, 0xab, 0xcd);
    const text = header_text(bytes, 3, 3, "words", "logo");
    assert.match(text, /^const unsigned int logo_width = 3;$/m);
    assert.match(text, /^const unsigned int logo_height = 3;$/m);
    assert.match(text, /^const uint16_t logo\[3 \* 3\] = \{\n  0xf800, 0x07e0, 0x001f, 0xffff, 0x51a2, 0x0000, 0x0821, 0x1234,\n  0xabcd\n\};$/m);
});

// Array names: a C name that is no keyword, short enough to be a file's name.
const names = [
    ["splash", ""], ["_x9", ""], ["x".repeat(64), ""], ["intx", ""],
    ["int", /is a C keyword/], ["_Bool", /is a C keyword/], ["typeof", /is a C keyword/],
    ["static_assert", /is a C keyword/], ["x".repeat(65), /65 characters, more than the 64/],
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
