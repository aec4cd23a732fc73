// The page's controls and the run of one conversion: the files and the
// settings go to a Worker of the run's own, which reads, lays out,
// converts and hands over the downloads and the views' pixels; the page
// shows them and offers the bytes. A new choice or setting starts the run
// again; what an earlier run offered is held out of reach meanwhile and
// taken back once the run ends, so that nothing half-made or stale can be
// saved; a run cancelled gives it back as it was.
import { counted, number } from "../shared/words.js";
import { format_of_name } from "../shared/file_kinds.js";
import { from_base64, module_to_use, kernel_of } from "../shared/kernel.js";
import { converter, Cancelled } from "./worker_client.js";
import { view } from "./preview.js";
import { withdraw, offer, act_as_button, save_blob } from "./download.js";
import { array_names, c_name_of, header_problem, name_warning, flash_note, declared_in } from "../shared/header.js";
import { libraries } from "../shared/header.js";
import { orders } from "../shared/byte_orders.js";
import { restore, keep, reset } from "./settings.js";
import { worker_script } from "./bundle.js";

const $ = (id) => document.getElementById(id);
const embedded = globalThis.dromlish_kernel_modules;
// The kernel's module, compiled once: the page keeps an instance of it to
// draw the views, and hands it to each run's Worker.
const module = await WebAssembly.compile(
    module_to_use({ scalar: from_base64(embedded.scalar), simd: from_base64(embedded.simd) })
);
const kernel = kernel_of(module);
const script = URL.createObjectURL(
    new Blob([worker_script(globalThis.dromlish_page_modules, "worker/worker.js")], { type: "text/javascript" })
);
const worker = converter(script, module);
const views = [view($("original"), kernel, "original"), view($("display"), kernel, "display")];
// The names an array may not take, as the build packed them.
const declared = new Set(declared_in(globalThis.dromlish_page_data.reserved_names));

let files = [];
let notes = []; // what the page did with the choice that it says
let format_chosen = false; // the user chose how to read files: no guess from a name
let name_typed = false; // the user typed the array's name: none from a file's name
let run_number = 0;
let result = null; // the finished run's { pictures, names, settings, chosen }
let extra_links = []; // the downloads of the pictures after the first
let settled = null; // the page as the last run (or its start) left it, for Cancel
let going = false; // a run goes

function colour(id) {
    const text = $(id).value;
    return [1, 3, 5].map((at) => parseInt(text.substr(at, 2), 16));
}

// A number box's whole number: null when empty, NaN when what was typed
// is no number.
function whole(id) {
    const control = $(id);
    if (control.validity.badInput) return NaN;
    const text = control.value.trim();
    return text === "" ? null : Number(text);
}

// The settings as the controls stand.
function settings_chosen() {
    return {
        format: $("format").value,
        raw_width: whole("raw-width"),
        frames: $("frames").checked,
        panel_width: whole("panel-width"),
        panel_height: whole("panel-height"),
        fit: $("fit").value,
        resample: $("resample").value,
        bars: colour("bars"),
        rotation: Number($("rotation").value),
        flip: $("flip").value,
        background: colour("background"),
        dither: $("dither").checked,
        colour_profile: $("colour-profile").checked,
        order: $("order").value,
    };
}

// The page as it stands: the choice, the state and the run's controls
// (the settings form's but the file box), each [control, key, value].
const snapshot = (state, status) => ({
    files,
    notes,
    format_chosen,
    name: $("header-name").value,
    chosen: $("chosen").textContent,
    state,
    status,
    values: [...$("settings").querySelectorAll("input:not([type=file]), select")].map((control) => {
        const key = control.type === "checkbox" ? "checked" : "value";
        return [control, key, control[key]];
    }),
});

function say(state, message) {
    $("status").textContent = message;
    document.body.dataset.state = state;
    if (state !== "busy") settled = snapshot(state, message);
}

// Its downloads and header, held out of reach (inert) while a run goes;
// its views stay to be looked at.
const held = (on) => {
    for (const part of document.querySelectorAll(".actions, .header-fields")) part.inert = on;
};

// A run starts: the last result is held until it ends.
function hold() {
    going = true;
    worker.drop_header();
    held(true);
    $("progress").removeAttribute("value");
    $("progress-words").textContent = "";
    // A run of a moment shows no Cancel.
    setTimeout(() => {
        if (going) $("busy").hidden = false;
    }, 200);
}

// The run has ended, in a result, a refusal or a Cancel.
function release() {
    going = false;
    held(false);
    $("busy").hidden = true;
}

// Ends the run going and gives back the page as it was before it, its
// result as it was; or ends the header being made.
function cancel() {
    worker.cancel();
    if (!going) return;
    ++run_number;
    const was = settled;
    release();
    for (const [control, key, value] of was.values) control[key] = value;
    ({ files, notes, format_chosen } = was);
    if (!name_typed) $("header-name").value = was.name;
    $("chosen").textContent = was.chosen;
    keep(document, name_typed);
    update_bars();
    update_note();
    say(was.state, `Cancelled; as before: ${was.status}`);
    settled = was;
}

// How far the run is, as the Worker says (shared/protocol.js's progress).
function show_progress({ file, done, total, unit }) {
    Object.assign($("progress"), { max: total, value: done });
    $("progress-words").textContent = `${file}: ${number(done)} of ${number(total)} ${unit}`;
}

// The bars' colour is offered only where there are bars.
function update_bars() {
    $("bars").disabled = !($("fit").value === "fit" && whole("panel-width") && whole("panel-height"));
}

function take_back() {
    // The left view's pixels let go of now, not when the browser next
    // collects its garbage (Firefox let runs in a row pile up so).
    for (const p of result?.pictures ?? []) {
        p.original = p.original?.transfer?.(0);
        if (p.first) p.first.pixels = p.first.pixels.transfer?.(0);
    }
    result = null;
    worker.drop_header();
    withdraw($("download"));
    for (const link of extra_links) withdraw(link);
    extra_links = [];
    $("more-downloads").replaceChildren();
    $("header").disabled = true;
    $("sizes").textContent = "";
    $("shown-field").hidden = true;
    for (const shown of views) shown.clear();
    update_note();
}

// How each picture lies on its panel, in words for the header's comment.
function fit_words(settings) {
    if (settings.panel_width === null && settings.panel_height === null) return "at its own size";
    if (settings.panel_width === null || settings.panel_height === null) return "scaled to the panel, its shape kept";
    return {
        fit: `fitted whole on the panel, bars ${$("bars").value}`,
        fill: "filling the panel, cropped",
        stretch: "stretched to the panel",
    }[settings.fit];
}

// The arrays' names: the typed one for one picture; for several, each
// file's own, no name of one defined by another.
function names_of(pictures) {
    return pictures.length === 1
        ? [$("header-name").value.trim()]
        : array_names(
              pictures.map((p) => p.source),
              declared
          );
}

// What a picture's bytes are saved as: the program's name alone, or with
// several pictures each one's array name in it.
function file_name_of(order, name, several) {
    return several ? orders[order].file.replace(/^vesk/, `vesk-${name}`) : orders[order].file;
}

// The views show one picture (and frame) of the run's at a time; resolves
// once both are drawn. A panel too large for its left view's pixels to be
// kept has them made again from its file, the part on show.
function show(index) {
    const items = result.pictures.flatMap((p, i) => Array.from({ length: p.frames }, (_, f) => [i, f]));
    const [i, frame] = items[Math.min(index, items.length - 1)];
    const p = result.pictures[i],
        pixels = p.width * p.height;
    const { settings, chosen } = result;
    const original = p.original
        ? new Uint8Array(p.original, 3 * pixels * frame, 3 * pixels)
        : {
              area: (x0, y0, w, h) => worker.view(settings, chosen[i], { frame, x0, y0, w, h }),
              first: frame === 0 ? p.first : null,
          };
    const drawn = [
        views[0].show(original, p.width, p.height),
        views[1].show({ blob: p.saved, offset: 2 * pixels * frame }, p.width, p.height, result.settings.order),
    ];
    $("shown-field").hidden = items.length < 2;
    $("shown").max = String(items.length - 1);
    $("shown-name").textContent = p.frames > 1 ? `${p.source}, frame ${frame + 1} of ${p.frames}` : p.source;
    return Promise.all(drawn);
}

// What the page says of the header before it is made: the macros of each
// array's name (for one picture the name typed; for several each file's,
// the typed one naming the header alone), and with PROGMEM what the
// arrays leave of a board's flash.
function update_note() {
    const several = result ? result.pictures.length > 1 : files.length > 1;
    const said = (several ? (result?.names ?? []) : [$("header-name").value.trim()]).map((name) =>
        name_warning(name, declared)
    );
    if (result && $("header-progmem").checked)
        said.push(flash_note(result.pictures.reduce((sum, p) => sum + p.saved.size, 0)));
    $("header-note").textContent = said.filter(Boolean).join(" ");
}

async function convert() {
    const number = ++run_number;
    update_bars();
    if (files.length === 0) {
        take_back();
        release();
        say("", "Choose a picture.");
        return;
    }
    hold();
    const names = files.map((f) => f.name).join(", ");
    say("busy", `Converting ${names}…`);
    const settings = settings_chosen();
    try {
        for (const [name, value] of [
            ["panel width", settings.panel_width],
            ["panel height", settings.panel_height],
        ]) {
            if (value !== null && (!Number.isInteger(value) || value < 1)) {
                throw new Error(
                    `The ${name} must be a whole number of pixels, 1 or more ` + "(left empty: from the picture's)."
                );
            }
        }
        // Each file read as chosen, else as its own name says.
        const chosen = files.map((file) => ({
            file,
            format: format_chosen || files.length === 1 ? settings.format : (format_of_name(file.name) ?? "picture"),
        }));
        const { pictures } = await worker.convert(settings, chosen, (message) => {
            if (number === run_number) show_progress(message);
        });
        if (number !== run_number) return;
        take_back();
        release();
        const several = pictures.length > 1;
        result = { pictures, names: names_of(pictures), settings, chosen };
        pictures.forEach((p, i) => {
            p.file_name = file_name_of(settings.order, result.names[i], several);
            let link = $("download");
            if (i > 0) {
                link = Object.assign(document.createElement("a"), { className: "button" });
                act_as_button(link);
                extra_links.push(link);
                $("more-downloads").append(link);
            }
            offer(link, p.saved, p.file_name);
        });
        $("header").disabled = false;
        $("result").hidden = false;
        $("shown").value = "0";
        const drawn = show(0);
        $("sizes").textContent = pictures
            .map(
                (p, i) =>
                    `${p.source}: ${p.picture_width} × ${p.picture_height} pixels, ${counted(chosen[i].file.size, "byte")}. ` +
                    `On the panel: ${p.frames > 1 ? `${p.frames} frames of ` : ""}${p.width} × ${p.height} pixels; ` +
                    `${p.file_name}: ${counted(p.saved.size, "byte")}.`
            )
            .join(" ");
        update_note();
        // The benchmark reads the Worker's own times from these, and the
        // moment the download was ready from the mark.
        performance.measure("dromlish-decode", { start: 0, duration: pictures[0].times.decode });
        performance.measure("dromlish-work", { start: 0, duration: pictures[0].times.work });
        performance.mark("dromlish-ready");
        await drawn;
        if (number !== run_number) return;
        say("ready", [`Converted ${names}.`, ...notes, ...pictures.flatMap((p) => p.notes)].join(" "));
    } catch (error) {
        if (number !== run_number || error instanceof Cancelled) return;
        take_back();
        release();
        say("error", [error.message || String(error), ...notes].join(" "));
    }
}

// What the page says of reading a file as its name says: a file named as
// vesk.raw holds 16-bit pixels.
function format_note(file, guess) {
    if (!orders[guess]) return [];
    const { words, bytes } = orders[guess];
    const width = whole("raw-width");
    return [
        `${file.name} is read as ${words}, ${bytes}, as its name says the program or this page saved it` +
            `${Number.isInteger(width) && width > 0 ? ` (${counted(width, "pixel")} wide)` : ""}; ` +
            'choose otherwise under "Read it as".',
    ];
}

// Until the user chooses how to read files, each new choice is read as
// its first file's name says, or, where the name says nothing, as a
// picture (its first bytes say which kind): never as the file before.
function choose_files(chosen, said = []) {
    files = chosen;
    notes = said;
    $("chosen").textContent = files.length ? `Chosen: ${files.map((f) => f.name).join(", ")}` : "";
    if (files.length && !format_chosen) {
        $("format").value = format_of_name(files[0].name) ?? "picture";
        notes = [...notes, ...files.flatMap((f) => format_note(f, format_of_name(f.name)))];
    }
    if (files.length && !name_typed)
        $("header-name").value = files.length > 1 ? "images" : c_name_of(files[0].name, declared);
    convert();
}

// A closed disclosure's body is out of chromium's accessibility tree,
// even where a control's description names it: each hint a control names
// is said whole in a hidden copy. A select's groups are lost there too:
// each option of one says its group.
for (const hint of document.querySelectorAll("details.hint[id]")) {
    hint.after(
        Object.assign(document.createElement("span"), {
            id: hint.id,
            hidden: true,
            textContent: [...hint.childNodes].map((node) => node.textContent).join(" "),
        })
    );
    hint.removeAttribute("id");
}
for (const option of document.querySelectorAll("optgroup > option"))
    option.setAttribute("aria-label", `${option.parentElement.label}: ${option.text}`);

name_typed = restore(document);
library_chosen(false);
settled = snapshot("", $("status").textContent);
const zoom_to = (factor) => {
    $("zoom-value").textContent = `${factor} ×`;
    for (const shown of views) shown.zoom(factor);
};
zoom_to(Number($("zoom").value));
update_bars();
update_note();
document.body.dataset.kernel = kernel.name;
act_as_button($("download"));

const kept = () => keep(document, name_typed);
// The page keeps the files and empties the box, so that choosing the same
// file again (changed on disk since) is a new choice.
$("picture").addEventListener("change", () => {
    const chosen = [...$("picture").files];
    $("picture").value = "";
    if (chosen.length) choose_files(chosen);
});
$("format").addEventListener("change", () => {
    format_chosen = true;
});
$("header-name").addEventListener("input", () => {
    name_typed = true;
    kept();
    update_note();
});
for (const id of [
    "format",
    "raw-width",
    "frames",
    "panel-width",
    "panel-height",
    "fit",
    "resample",
    "bars",
    "rotation",
    "flip",
    "background",
    "dither",
    "colour-profile",
    "order",
]) {
    $(id).addEventListener("change", () => {
        kept();
        convert();
    });
}
// A library chosen for the header fixes its form and flash, and with
// set_order the byte order it sends (the panel's channel order kept);
// returns whether the order changed.
function library_chosen(set_order) {
    const library = $("library").value;
    const { low_first, form } = libraries[library] ?? libraries[""];
    $("header-form").disabled = Boolean(form);
    $("header-form").options[0].disabled = library === "tft_espi";
    $("header-progmem").disabled = Boolean(library);
    if (!library) return false;
    if (form) $("header-form").value = form;
    else if ($("header-form").value === "bytes") $("header-form").value = "words";
    $("header-progmem").checked = library === "adafruit_gfx";
    const order = $("order").value.slice(0, 6) + (low_first ? "le" : "be");
    if (!set_order || order === $("order").value) return false;
    $("order").value = order;
    return true;
}
$("library").addEventListener("change", () => {
    const changed = library_chosen(true);
    kept();
    update_note();
    if (changed) convert();
});
for (const id of ["header-form", "header-progmem"]) {
    $(id).addEventListener("change", () => {
        kept();
        update_note();
    });
}
$("defaults").addEventListener("click", () => {
    reset(document);
    library_chosen(false);
    name_typed = false;
    if (files.length) $("header-name").value = files.length > 1 ? "images" : c_name_of(files[0].name, declared);
    zoom_to(Number($("zoom").value));
    // How to read a file is taken from its name again, as at the start.
    format_chosen = false;
    $("format").value = files.length ? (format_of_name(files[0].name) ?? "picture") : "picture";
    convert();
});
$("settings").addEventListener("submit", (event) => {
    event.preventDefault();
    convert();
});

$("zoom").addEventListener("input", () => {
    zoom_to(Number($("zoom").value));
    kept();
});
$("shown").addEventListener("input", () => {
    if (result) show(Number($("shown").value));
});

$("cancel").addEventListener("click", cancel);
$("header-cancel").addEventListener("click", cancel);
document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && (going || !$("header-cancel").hidden)) cancel();
});
$("choose").addEventListener("click", () => $("picture").click());

$("header").addEventListener("click", async () => {
    // The run's own result: another run may start while the header is made.
    const made = result;
    const name = $("header-name").value.trim();
    if (!made) return;
    const { settings } = made;
    // LVGL's arrays define NAME_map too: names apart for that.
    const names =
        made.pictures.length > 1
            ? array_names(
                  made.pictures.map((p) => p.source),
                  declared,
                  $("library").value
              )
            : [name];
    const options = {
        name,
        form: $("header-form").value,
        library: $("library").value,
        order: settings.order,
        progmem: $("header-progmem").checked,
        turn: settings.rotation,
        flip: settings.flip,
        fit: fit_words(settings),
    };
    const problem = header_problem(
        made.pictures.map((p) => p.saved.size),
        options,
        declared,
        made.pictures
    );
    $("header-problem").textContent = problem;
    if (problem) return;
    // A large panel's header takes seconds: the button says so meanwhile.
    const button = $("header");
    button.disabled = true;
    button.textContent = "Making the header…";
    $("header-cancel").hidden = false;
    let header = null;
    try {
        header = await worker.make_header(
            options,
            made.pictures.map((p, i) => ({
                name: names[i],
                saved: p.saved,
                width: p.width,
                height: p.height,
                frames: p.frames,
                source: p.source,
                colour: p.colour,
            })),
            declared
        );
    } catch (error) {
        if (!(error instanceof Cancelled) && made === result) $("header-problem").textContent = error.message;
    }
    button.textContent = "Save the header";
    $("header-cancel").hidden = true;
    // Nothing from a run that a newer one has taken back.
    if (made === result) {
        button.disabled = false;
        if (header) save_blob(header, `${name}.h`);
    }
});

// Files dropped anywhere on the page, or pasted, are taken as if chosen.
document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    const dropped = [...event.dataTransfer.files];
    if (dropped.length) choose_files(dropped);
});
document.addEventListener("paste", (event) => {
    const pasted = [...(event.clipboardData?.files || [])];
    if (pasted.length === 0) return;
    event.preventDefault();
    choose_files(pasted);
});
