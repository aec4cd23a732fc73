// The page's controls and the run of one conversion: the file decoded,
// laid out on the panel, put into the program's input format, converted
// by the kernel, shown and offered for saving. A new file or setting
// starts the run again; what an earlier run offered is taken back first,
// so that nothing half-made can be saved.
import { decode_picture, decode_raw, format_of_name } from "./decode.js";
import { lay_out } from "./layout.js";
import { from_hex, load_kernel } from "./kernel.js";
import { show, clear, zoom } from "./preview.js";
import { withdraw, offer, c_name_problem, header_text, save_text } from "./download.js";

const $ = (id) => document.getElementById(id);
const modules = globalThis.dromlish_kernel_modules;
const kernel = load_kernel({ scalar: from_hex(modules.scalar), simd: from_hex(modules.simd) });
document.body.dataset.kernel = kernel.name;

let file = null;
let format_chosen = false;  // the user chose how to read files: no guess from a name
let run_number = 0;
let result = null;  // { saved: vesk.raw's Blob, width, height } of the finished run

function colour(id) {
    const text = $(id).value;
    return [1, 3, 5].map((at) => parseInt(text.substr(at, 2), 16));
}

// A number box's whole number: null when empty, NaN when what was typed
// is no number.
function whole(id) {
    const control = $(id);
    if (control.validity.badInput)
        return NaN;
    const text = control.value.trim();
    return text === "" ? null : Number(text);
}

function settings() {
    return {
        format: $("format").value,
        raw_width: whole("raw-width"),
        panel_width: whole("panel-width"),
        panel_height: whole("panel-height"),
        fit: $("fit").value,
        bars: $("bars").value,
        rotation: Number($("rotation").value),
        background: colour("background"),
        dither: $("dither").checked,
    };
}

function say(state, message) {
    $("status").textContent = message;
    document.body.dataset.state = state;
}

function take_back() {
    result = null;
    withdraw($("download"));
    $("header").disabled = true;
    $("sizes").textContent = "";
    clear($("original"));
    clear($("display"));
}

function bytes_text(count) {
    return `${count.toLocaleString("en")} bytes`;
}

async function convert() {
    const number = ++run_number;
    take_back();
    if (!file) {
        say("", "Choose a picture.");
        return;
    }
    say("busy", `Converting ${file.name}…`);
    const s = settings();
    let picture = null;
    try {
        for (const [name, value] of [["panel width", s.panel_width], ["panel height", s.panel_height]]) {
            if (value !== null && (!Number.isInteger(value) || value < 1)) {
                throw new Error(`The ${name} must be a whole number of pixels, 1 or more ` +
                                "(left empty: the picture's own).");
            }
        }
        picture = s.format === "raw" ? await decode_raw(file, s.raw_width)
                                     : await decode_picture(file);
        if (number !== run_number)
            return;
        // The page's own work runs from here to the ready download; the
        // benchmark reads these two marks.
        performance.mark("dromlish-decoded");
        const panel = lay_out(picture, s, $("original"));
        picture.image.close();
        const pixels = panel.width * panel.height;
        kernel.reserve(pixels);
        kernel.panel().set(panel.data);
        kernel.flatten(panel.width, s.background, s.dither);
        const packed = kernel.pack();
        result = { saved: offer($("download"), packed), width: panel.width, height: panel.height };
        show($("display"), new ImageData(kernel.widen(), panel.width, panel.height));
        zoom([$("original"), $("display")], Number($("zoom").value));
        $("header").disabled = false;
        $("sizes").textContent =
            `${file.name}: ${picture.width} × ${picture.height} pixels, ${bytes_text(file.size)}. ` +
            `On the panel: ${panel.width} × ${panel.height} pixels; ` +
            `vesk.raw: ${bytes_text(2 * pixels)}.`;
        performance.mark("dromlish-ready");
        say("ready", `Converted ${file.name} (kernel: ${kernel.name}).`);
    } catch (error) {
        if (number !== run_number)
            return;
        take_back();
        say("error", error.message || String(error));
    } finally {
        // A run superseded or failed lets its decoded picture go too.
        picture?.image.close();
    }
}

function take(chosen) {
    file = chosen || null;
    $("chosen").textContent = file ? `Chosen: ${file.name}` : "";
    const guess = file && !format_chosen ? format_of_name(file.name) : null;
    if (guess)
        $("format").value = guess;
    convert();
}

// The page keeps the file and empties the box, so that choosing the same
// file again (changed on disk since) is a new choice.
$("picture").addEventListener("change", () => {
    const chosen = $("picture").files[0];
    if (!chosen)
        return;
    $("picture").value = "";
    take(chosen);
});
$("format").addEventListener("change", () => { format_chosen = true; });
for (const id of ["format", "raw-width", "panel-width", "panel-height", "fit", "bars", "rotation",
                  "background", "dither"])
    $(id).addEventListener("change", convert);
$("settings").addEventListener("submit", (event) => {
    event.preventDefault();
    convert();
});

$("zoom").addEventListener("input", () => {
    const factor = Number($("zoom").value);
    $("zoom-value").textContent = `${factor} ×`;
    zoom([$("original"), $("display")], factor);
});

$("header").addEventListener("click", async () => {
    // The run's own result: another run may start while its bytes are read.
    const made = result;
    const name = $("header-name").value.trim();
    const form = $("header-form").value;
    if (!made)
        return;
    const problem = c_name_problem(name);
    $("header-problem").textContent = problem;
    if (problem)
        return;
    const bytes = new Uint8Array(await made.saved.arrayBuffer());
    // Nothing from a run that a newer one has taken back.
    if (made !== result)
        return;
    save_text(header_text(bytes, made.width, made.height, form, name), `${name}.h`);
});

// A file dropped anywhere on the page is taken as if chosen.
document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    if (event.dataTransfer.files.length > 0)
        take(event.dataTransfer.files[0]);
});
