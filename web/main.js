// The page's controls and the run of one conversion: the file and the
// settings go to a Worker of the run's own, which reads, lays out,
// converts and hands over the download and the views' pixels; the page
// shows them and offers the bytes. A new file or setting starts the run
// again; what an earlier run offered is taken back first, so that nothing
// half-made can be saved.
import { format_of_name } from "./decode.js";
import { from_base64, module_to_use, kernel_of } from "./kernel.js";
import { converter, Cancelled } from "./conversion.js";
import { view } from "./preview.js";
import { withdraw, offer, act_as_button, save_blob } from "./download.js";
import { c_name_of, header_problem } from "./header.js";
import { restore, keep, reset } from "./settings.js";
import { worker_script } from "./bundle.js";

const $ = (id) => document.getElementById(id);
const embedded = globalThis.dromlish_kernel_modules;
// The kernel's module, compiled once: the page keeps an instance of it to
// draw the views, and hands it to each run's Worker.
const module = await WebAssembly.compile(module_to_use({ scalar: from_base64(embedded.scalar),
                                                         simd: from_base64(embedded.simd) }));
const kernel = kernel_of(module);
const script = URL.createObjectURL(new Blob([worker_script(globalThis.dromlish_page_modules, "worker.js")],
                                            { type: "text/javascript" }));
const worker = converter(script, module);
const views = [view($("original"), kernel, "original"), view($("display"), kernel, "display")];

let file = null;
let notes = [];             // what the page did with the choice that it says
let format_chosen = false;  // the user chose how to read files: no guess from a name
let name_typed = false;     // the user typed the array's name: none from a file's name
let run_number = 0;
let result = null;          // the finished run's { saved: Blob, width, height, order }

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
        resample: $("resample").value,
        bars: colour("bars"),
        rotation: Number($("rotation").value),
        background: colour("background"),
        dither: $("dither").checked,
        order: $("order").value,
    };
}

function say(state, message) {
    $("status").textContent = message;
    document.body.dataset.state = state;
}

// The bars' colour is offered only where there are bars.
function update_bars() {
    $("bars").disabled = !($("fit").value === "fit" && whole("panel-width") && whole("panel-height"));
}

function take_back() {
    result = null;
    worker.drop_header();
    withdraw($("download"));
    $("header").disabled = true;
    $("sizes").textContent = "";
    for (const shown of views)
        shown.clear();
}

function bytes_text(count) {
    return `${count.toLocaleString("en")} bytes`;
}

async function convert() {
    const number = ++run_number;
    take_back();
    update_bars();
    if (!file) {
        say("", "Choose a picture.");
        return;
    }
    say("busy", `Converting ${file.name}…`);
    const s = settings();
    try {
        for (const [name, value] of [["panel width", s.panel_width], ["panel height", s.panel_height]]) {
            if (value !== null && (!Number.isInteger(value) || value < 1)) {
                throw new Error(`The ${name} must be a whole number of pixels, 1 or more ` +
                                "(left empty: from the picture's).");
            }
        }
        const done = await worker.run(s, file);
        if (number !== run_number)
            return;
        result = { saved: done.saved, width: done.width, height: done.height, order: s.order };
        offer($("download"), done.saved, done.file_name);
        $("header").disabled = false;
        $("result").hidden = false;
        views[0].show(done.original, done.width, done.height);
        views[1].show(done.display, done.width, done.height, s.order);
        $("sizes").textContent =
            `${file.name}: ${done.picture_width} × ${done.picture_height} pixels, ${bytes_text(file.size)}. ` +
            `On the panel: ${done.width} × ${done.height} pixels; ${done.file_name}: ${bytes_text(done.saved.size)}.`;
        // The benchmark reads the Worker's own times from these, and the
        // moment the download was ready from the mark.
        performance.measure("dromlish-decode", { start: 0, duration: done.times.decode });
        performance.measure("dromlish-work", { start: 0, duration: done.times.work });
        performance.mark("dromlish-ready");
        say("ready", [`Converted ${file.name}.`, ...notes, ...done.notes].join(" "));
    } catch (error) {
        if (number !== run_number || error instanceof Cancelled)
            return;
        take_back();
        say("error", [error.message || String(error), ...notes].join(" "));
    }
}

function take(chosen, said = []) {
    file = chosen || null;
    notes = said;
    $("chosen").textContent = file ? `Chosen: ${file.name}` : "";
    const guess = file && !format_chosen ? format_of_name(file.name) : null;
    if (guess)
        $("format").value = guess;
    if (file && !name_typed)
        $("header-name").value = c_name_of(file.name);
    convert();
}

// The first of several files, saying so.
function take_first(files, how) {
    if (files.length === 0)
        return;
    take(files[0], files.length > 1 ? [`${files.length} files ${how}: the first, ${files[0].name}, is converted.`] : []);
}

restore(document);
for (const shown of views)
    shown.zoom(Number($("zoom").value));
update_bars();
document.body.dataset.kernel = kernel.name;
act_as_button($("download"));

// The page keeps the file and empties the box, so that choosing the same
// file again (changed on disk since) is a new choice.
$("picture").addEventListener("change", () => {
    const chosen = [...$("picture").files];
    $("picture").value = "";
    take_first(chosen, "chosen");
});
$("format").addEventListener("change", () => { format_chosen = true; });
$("header-name").addEventListener("input", () => { name_typed = true; });
for (const id of ["format", "raw-width", "panel-width", "panel-height", "fit", "resample", "bars", "rotation",
                  "background", "dither", "order"]) {
    $(id).addEventListener("change", () => {
        keep(document);
        convert();
    });
}
for (const id of ["header-form", "header-progmem"])
    $(id).addEventListener("change", () => keep(document));
$("defaults").addEventListener("click", () => {
    reset(document);
    // How to read a file is taken from its name again, as at the start.
    format_chosen = false;
    $("format").value = file ? format_of_name(file.name) ?? "picture" : "picture";
    convert();
});
$("settings").addEventListener("submit", (event) => {
    event.preventDefault();
    convert();
});

$("zoom").addEventListener("input", () => {
    const factor = Number($("zoom").value);
    $("zoom-value").textContent = `${factor} ×`;
    for (const shown of views)
        shown.zoom(factor);
});

$("header").addEventListener("click", async () => {
    // The run's own result: another run may start while the header is made.
    const made = result;
    const name = $("header-name").value.trim();
    if (!made)
        return;
    const options = { name, form: $("header-form").value, order: made.order, progmem: $("header-progmem").checked };
    const problem = header_problem(made.saved.size, options);
    $("header-problem").textContent = problem;
    if (problem)
        return;
    // A large panel's header takes seconds: the button says so meanwhile.
    const button = $("header");
    button.disabled = true;
    button.textContent = "Making the header…";
    let header = null;
    try {
        header = await worker.header(options, made.saved, made.width, made.height);
    } catch (error) {
        if (!(error instanceof Cancelled) && made === result)
            $("header-problem").textContent = error.message;
    }
    button.textContent = "Save the header";
    // Nothing from a run that a newer one has taken back.
    if (made === result) {
        button.disabled = false;
        if (header)
            save_blob(header, `${name}.h`);
    }
});

// A file dropped anywhere on the page, or pasted, is taken as if chosen.
document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    take_first([...event.dataTransfer.files], "dropped");
});
document.addEventListener("paste", (event) => {
    const files = [...(event.clipboardData?.files || [])];
    if (files.length === 0)
        return;
    event.preventDefault();
    take_first(files, "pasted");
});
