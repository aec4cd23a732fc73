// The messages between the page and its Workers, one Worker for each job:
// every kind, its fields and its reply. Each message to a Worker carries
// kernel, the kernel's compiled WebAssembly.Module.
//
//   convert      { settings (page/main.js's settings_chosen()), files:
//                  [{ file, format }] }
//                answered converted { pictures: [{ original (the panel's
//                  3-byte pixels, moved; null for a panel too large to keep
//                  them, made again by view, but for first: { x0, y0, w, h,
//                  pixels } of them, moved), saved (a Blob of the 2-byte ones),
//                  source, width, height, frames, picture_width,
//                  picture_height, colour (the profile converted from, or
//                  null), notes: [sentences the page says of it],
//                  times: { decode, work } in ms }] }
//                meanwhile, a few times a second at most on a run that
//                takes more than a moment: progress { file (its name),
//                done, total, unit: "rows read" or "rows laid out" (of
//                every frame) }
//   view         { settings, file: { file, format }, area: { frame, x0,
//                  y0, w, h } }: an area of a panel's 3-byte pixels
//                answered view_made { pixels (w × h of them, moved) }
//   make_header  { options (shared/header.js's header_pieces()), arrays: [{ name, saved, width, height, frames,
//                  source, colour }], names: the names the libraries declare }
//                answered header_made { header: Blob }
//
// Either may be answered failed { problem } instead. A problem is data,
// never words: { code, and what the code's words need of file (the name
// of the file it concerns), limit (the figure the file went past: the
// most the page takes, or the memory it would have needed), advice (the
// size the picture has on its own, where giving a panel size would help),
// and the facts it names }. words_of() makes it into the sentence the page
// shows, here alone.
import { counted, number, sentence } from "./words.js";
import { picture_name, raw_name } from "./file_kinds.js";

export const convert = (kernel, settings, files) => ({ kind: "convert", kernel, settings, files });
export const make_header = (kernel, options, arrays, names) => ({
    kind: "make_header",
    kernel,
    options,
    arrays,
    names,
});
export const view = (kernel, settings, file, area) => ({ kind: "view", kernel, settings, file, area });
export const converted = (pictures) => ({ kind: "converted", pictures });
export const view_made = (pixels) => ({ kind: "view_made", pixels });
export const header_made = (header) => ({ kind: "header_made", header });
export const failed = (problem) => ({ kind: "failed", problem });
export const progress = (file, done, total, unit) => ({ kind: "progress", file, done, total, unit });

// An Error that carries a problem, for the code that meets one deep in
// the work to throw; the Worker answers with its problem.
export function problem(code, facts = {}) {
    return Object.assign(new Error(code), { problem: { code, ...facts } });
}

// The problem an error carries, or one saying what an unforeseen error
// said.
export function problem_of(error) {
    return error?.problem ?? { code: "unexpected", message: error?.message || String(error) };
}

// The error thrown again as a problem of file, where it names no file.
export function of_file(error, file) {
    const problem = problem_of(error);
    return Object.assign(error instanceof Error ? error : new Error(String(error)), {
        problem: { ...problem, file: problem.file ?? file },
    });
}

// What a problem with a file begins with: the file's name before the
// rest, or the rest begun as a sentence.
function opening(file, rest) {
    return file ? `${file}: ${rest}` : rest[0].toUpperCase() + rest.slice(1);
}

// The advice to a panel too large for the page or the browser: a panel
// size where the picture is at its own size, else a smaller panel.
function panel_advice({ advice }) {
    return advice
        ? ` Give a panel size to scale the picture down (its own is ${advice.width} × ${advice.height}).`
        : " Give a smaller panel.";
}

function raw_hint(file) {
    return picture_name.test(file)
        ? ' If it is a picture, choose "a picture" under "Read it as".'
        : ' Give the width its pixels were saved at under "Width of a raw file".';
}

const too_large_here = (p) =>
    `${p.width} × ${p.height} pixels are more than this page reads at their own size: ` +
    `at most ${number(p.limit)} pixels`;

// What is wrong with a damaged PNG, by its damage.
const png_damage = {
    cut_short: "it is cut short",
    header: "its header is no PNG's",
    data: "its pixel data is not valid",
};
// The end of a damaged file's words: what to do, whole again where it is
// cut short, else saved again.
const again = (cut) =>
    `; nothing of it is converted. ${cut ? "Copy it again whole" : "Save it again from the program that made it"}, and choose it again.`;

const in_one_go = (p) => `more pixels than this page makes in one go: at most ${number(p.limit)} (8192 × 8192) in all.`;

const words = {
    // what: of the memory, in words; limit: the MiB it needs.
    memory: (p) =>
        opening(
            p.file,
            `${p.what} need ${number(p.limit)} MiB of memory, more than this browser gives ` +
                "the page: give a smaller panel, or close other tabs"
        ),
    panel_too_large: (p) =>
        opening(
            p.file,
            `a panel of ${p.width} × ${p.height} pixels is more than this page makes: ` +
                `at most ${number(p.limit)} pixels (8192 × 8192).`
        ) + panel_advice(p),
    // verb: what the browser cannot do with so large a canvas.
    canvas_too_large: (p) =>
        opening(p.file, `a panel of ${p.width} × ${p.height} pixels is more than this browser can ${p.verb}.`) +
        panel_advice(p),
    run_too_large: (p) =>
        p.several
            ? `${p.file}: the panels of these pictures${p.frames > 1 ? " and frames" : ""} have ${in_one_go(p)} ` +
              "Convert fewer at once, or give a smaller panel."
            : `${p.file}: its ${number(p.frames)} frames on the panel have ${in_one_go(p)} ` +
              'Uncheck "Every frame", or give a smaller panel.',
    too_large_thin: (p) =>
        opening(
            p.file,
            `${too_large_here(p)}, and a picture 1 pixel ${p.height < 2 ? "high" : "wide"} ` +
                "is never scaled down as it is read. Give the page a smaller picture."
        ),
    too_large_whole: (p) =>
        opening(
            p.file,
            `${too_large_here(p)}. Give a panel of at most ` +
                `${number(Math.floor(p.width / 2))} × ${number(Math.floor(p.height / 2))} ` +
                "pixels (turned: as the picture lies), and it is scaled down as it is read."
        ),
    interlaced_too_large: (p) =>
        opening(
            p.file,
            `an interlaced PNG of ${number(p.pixels)} pixels: this page reads ` +
                `one whole, at most ${number(p.limit)} pixels; save it without ` +
                "interlacing, and it is scaled down as it is read"
        ),
    changed: (p) => `${p.file} changed since it was chosen; choose it again.`,
    // reason: the browser's, which says why.
    unreadable: (p) =>
        `${p.file} could not be read (${p.reason.replace(/\.$/, "")}): check that it is still there and readable, ` +
        "and choose it again.",
    empty: (p) => `${p.file} is empty: it holds no ${p.holds}. Choose a file that holds them.`,
    no_frames: (p) => `This browser reads no frame of ${p.file} but its first; uncheck "Every frame".`,
    damaged_frames: (p) =>
        `${p.file} is a damaged ${p.kind} file: this browser cannot read its frames. Uncheck "Every frame" for ` +
        "its first alone, or save it again from the program that made it.",
    damaged: (p) => `${p.file} is a damaged ${p.kind} file: this browser cannot decode it` + again(false),
    // damage: one of png_damage's.
    damaged_png: (p) => `${p.file} is a damaged PNG: ${png_damage[p.damage]}` + again(p.damage === "cut_short"),
    jpeg_cut_short: (p) => `${p.file} is a damaged JPEG: it is cut short` + again(true),
    // at: the byte of size where its data breaks; width, height: its
    // header's.
    jpeg_damaged: (p) =>
        `${p.file} is a damaged JPEG: its header was read (${p.width} × ${p.height} pixels), its data breaks ` +
        `at byte ${number(p.at)} of ${number(p.size)} and nothing after that is read` +
        again(false),
    no_picture: (p) =>
        `${p.file} is no picture this browser can read (PNG, JPEG, GIF, BMP or WebP).` +
        (raw_name.test(p.file)
            ? ' If it holds raw pixels, choose "raw 24-bit pixels" under "Read it as".'
            : " Save it as a PNG."),
    raw_width: (p) =>
        opening(p.file, 'a raw file needs its width: give it under "Width of a raw file", in whole pixels'),
    raw_short: (p) =>
        `${p.file} holds ${counted(p.size, "byte")}, less than one row of pixels as wide as given ` +
        `(${p.bpp} bytes a pixel).` +
        raw_hint(p.file),
    raw_rows: (p) =>
        `${p.file} holds ${counted(p.size, "byte")}, no whole number of rows of ` +
        `${counted(p.width, "pixel")} (${number(p.row)} bytes each).` +
        raw_hint(p.file),
    // header.js says what stops a header in words of its own, which the
    // page says itself before it asks for one.
    header: (p) => p.said,
    // What the page did with a picture's colour profile (name): notes
    // beside the result, not refusals.
    colour_converted: (p) => `${p.file}: ${p.name}, converted to sRGB.`,
    colour_kept: (p) => `${p.file}: ${p.name}, kept as stored.`,
    colour_unread: (p) => `${p.file}: ${p.name} cannot be read (${p.reason}): kept as stored.`,
    colour_frames: (p) =>
        `${p.file}: ${p.name}, kept as stored in every frame (its first frame alone is converted: uncheck "Every frame").`,
    worker_stopped: (p) =>
        `The page's worker stopped (${p.reason || "no reason given"}): reload the page, or give a smaller panel`,
    // message: the error's own, of a fault of the page's.
    unexpected: (p) =>
        opening(p.file, `the page met an error it did not foresee (${p.message}): reload it, and choose again`),
};

// The sentence the page shows of a problem.
export function words_of(problem) {
    const said = words[problem.code];
    if (!said) throw new Error(`no words for the problem ${problem.code}`);
    return sentence(said(problem));
}
