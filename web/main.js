// The page's controls and the run of one conversion: the file decoded,
// laid out on the panel, put into the program's input format, converted
// by the kernel, shown and offered for saving. A new file or setting
// starts the run again; what an earlier run offered is taken back first,
// so that nothing half-made can be saved.
import { decode_picture, decode_raw } from "./decode.js";
import { lay_out } from "./layout.js";
import { from_hex, load_kernel } from "./kernel.js";
import { show, clear, zoom } from "./preview.js";
import { withdraw, offer, is_c_name, header_text, save_text } from "./download.js";

const $ = (id) => document.getElementById(id);
const modules = globalThis.dromlish_kernel_modules;
const kernel = load_kernel({ scalar: from_hex(modules.scalar), simd: from_hex(modules.simd) });
document.body.dataset.kernel = kernel.name;

let file = null;
let run_number = 0;
let result = null;  // { saved: vesk.raw's Blob, width, height } of the finished run

function colour(id) {
    const text = $(id).value;
    return [1, 3, 5].map((at) => parseInt(text.substr(at, 2), 16));
}

function whole(id) {
    const text = $(id).value.trim();
    return text === "" ? 0 : Number(text);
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
    try {
        for (const [name, value] of [["panel width", s.panel_width], ["panel height", s.panel_height]]) {
            if (!Number.isInteger(value) || value < 0)
                throw new Error(`The ${name} must be a whole number of pixels.`);
        }
        const picture = s.format === "raw" ? await decode_raw(file, s.raw_width)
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
    }
}

function take(chosen) {
    file = chosen || null;
    if (file && /\.(raw|dat|bgr)$/i.test(file.name))
        $("format").value = "raw";
    else if (file && /\.(png|jpe?g|gif|bmp|webp)$/i.test(file.name))
        $("format").value = "picture";
    convert();
}

$("picture").addEventListener("change", () => take($("picture").files[0]));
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
    const name = $("header-name").value.trim();
    if (!result)
        return;
    if (!is_c_name(name)) {
        $("status").textContent = `"${name}" is no C name: letters, digits and _, not first a digit.`;
        return;
    }
    const bytes = new Uint8Array(await result.saved.arrayBuffer());
    save_text(header_text(bytes, result.width, result.height, $("header-form").value, name),
              `${name}.h`);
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
