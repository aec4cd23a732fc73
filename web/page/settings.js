// The settings kept across reloads: the page's controls of the panel, the
// colours, the bytes, the header's form, the zoom and a typed array name,
// in the browser's storage for the page, with a way back to the values the
// page comes with.

const kept = [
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
    "library",
    "header-form",
    "header-progmem",
    "zoom",
];
// Kept only where the user typed it.
const typed = "header-name";
const key = "dromlish-settings";

function value_of(control) {
    return control.type === "checkbox" ? control.checked : control.value;
}

function set_value(control, value) {
    if (control.type === "checkbox") control.checked = value === true;
    else control.value = value;
}

// The storage, or null where the browser keeps none for this page.
function storage() {
    try {
        return globalThis.localStorage || null;
    } catch {
        return null;
    }
}

// Puts the kept values back into the controls; one no longer valid (an
// option the page has dropped) leaves its control as it is. Returns
// whether a typed name was put back.
export function restore(document) {
    let saved = {};
    try {
        saved = JSON.parse(storage()?.getItem(key) || "{}");
    } catch {
        return false;
    }
    const name_back = typeof saved[typed] === "string";
    if (name_back) document.getElementById(typed).value = saved[typed];
    for (const id of kept) {
        const control = document.getElementById(id);
        if (!(id in saved)) continue;
        const before = value_of(control);
        set_value(control, saved[id]);
        if (control.tagName === "SELECT" && control.selectedIndex < 0) set_value(control, before);
    }
    return name_back;
}

// name_typed: whether the array's name is the user's own, to be kept.
export function keep(document, name_typed) {
    const values = Object.fromEntries(kept.map((id) => [id, value_of(document.getElementById(id))]));
    if (name_typed) values[typed] = document.getElementById(typed).value;
    try {
        storage()?.setItem(key, JSON.stringify(values));
    } catch {
        // A browser that keeps nothing: the settings last as long as the page.
    }
}

// Every kept control back to the page's own value; the storage emptied.
export function reset(document) {
    for (const id of [...kept, typed]) {
        const control = document.getElementById(id);
        if (control.type === "checkbox") control.checked = control.defaultChecked;
        else if (control.tagName === "SELECT")
            control.value = [...control.options].find((o) => o.defaultSelected)?.value ?? control.options[0].value;
        else control.value = control.defaultValue;
    }
    try {
        storage()?.removeItem(key);
    } catch {
        // As above.
    }
}
