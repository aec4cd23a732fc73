// The messages' problems (web/shared/protocol.js): every problem a module
// of the page throws has words, and the words are the page's sentences,
// the file's name before them where the problem concerns one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { problem, problem_of, words_of } from "../../web/shared/protocol.js";
import { page_modules } from "./sources.mjs";

// Every problem a module of the page throws, as "module code".
const thrown = new Set();
for (const [name, source] of Object.entries(page_modules()))
    for (const [, code] of source.matchAll(/\bproblem\("(\w+)"/g)) thrown.add(`${name} ${code}`);
// Every fact any problem takes, so that a code's words that use one
// it is not given show as undefined.
const facts = {
    file: "a.png",
    what: "the picture's pixels",
    limit: 1,
    width: 2,
    height: 2,
    pixels: 4,
    size: 5,
    bpp: 3,
    row: 6,
    frames: 2,
    several: false,
    verb: "draw",
    kind: "GIF",
    reason: "why",
    holds: "bytes",
    damage: "data",
    at: 3,
    said: "Said.",
    message: "a fault of the page's",
    advice: null,
};

test("every problem the page's modules throw is one the page has words for", () => {
    assert.ok(thrown.size > 10);
    for (const where of thrown) {
        const said = words_of({ ...facts, code: where.split(" ")[1] });
        assert.match(said, /^[^]*[.!?]$/, where);
        assert.doesNotMatch(said, /undefined|NaN/, where);
    }
    assert.throws(() => words_of({ code: "no_such_code" }), /no words for the problem no_such_code/);
});

test("every refusal the page's modules throw: the file named, and what to do", () => {
    const codes = new Set([...thrown].map((where) => where.split(" ")[1]));
    // header.js words its own problems, which the page shows before it asks.
    codes.delete("header");
    for (const code of [...codes, "unexpected"]) {
        const said = words_of({ ...facts, code });
        assert.match(said, /\ba\.png\b/, code);
        assert.match(said, /\b(choose|give|save|copy|uncheck|reload|close)\b/i, code);
    }
});

test("a problem's words: one sentence, begun by the file's name where it concerns one", () => {
    const cases = [
        [
            { code: "memory", what: "the file's pixels", limit: 1200 },
            "The file's pixels need 1,200 MiB of memory, more than this browser gives the page: give a smaller panel, " +
                "or close other tabs.",
        ],
        [
            { code: "memory", file: "big.png", what: "the picture's pixels", limit: 3 },
            "big.png: the picture's pixels need 3 MiB of memory, more than this browser gives the page: give a smaller " +
                "panel, or close other tabs.",
        ],
        [{ code: "memory", what: "1,024 bytes", limit: 3 }, /^1,024 bytes need 3 MiB/],
        [
            {
                code: "panel_too_large",
                width: 9000,
                height: 9000,
                limit: 8192 * 8192,
                advice: { width: 9000, height: 9000 },
            },
            "A panel of 9000 × 9000 pixels is more than this page makes: at most 67,108,864 pixels (8192 × 8192). " +
                "Give a panel size to scale the picture down (its own is 9000 × 9000).",
        ],
        [
            { code: "canvas_too_large", width: 70000, height: 10, verb: "draw", advice: null },
            "A panel of 70000 × 10 pixels is more than this browser can draw. Give a smaller panel.",
        ],
        [
            { code: "damaged_png", file: "a.png", damage: "cut_short" },
            "a.png is a damaged PNG: it is cut short; nothing of it is converted. Copy it again whole, and choose " +
                "it again.",
        ],
        [
            { code: "no_picture", file: "a.raw" },
            /^a\.raw is no picture .* If it holds raw pixels, choose "raw 24-bit pixels"/,
        ],
        [
            { code: "raw_rows", file: "a.png", size: 10, width: 3, row: 9 },
            "a.png holds 10 bytes, no whole number of rows of 3 pixels (9 bytes each). If it is a picture, choose " +
                '"a picture" under "Read it as".',
        ],
        [
            { code: "worker_stopped" },
            "The page's worker stopped (no reason given): reload the page, or give a smaller panel.",
        ],
        [
            problem_of(new TypeError("something broke.")),
            /^The page met an error it did not foresee \(something broke\.\): reload it/,
        ],
        [
            problem_of(problem("raw_width")),
            'A raw file needs its width: give it under "Width of a raw file", in whole pixels.',
        ],
    ];
    for (const [given, said] of cases) {
        if (said instanceof RegExp) assert.match(words_of(given), said, given.code);
        else assert.equal(words_of(given), said, given.code);
    }
});
