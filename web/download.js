// What the page offers to save: vesk.raw as it stands, and a C header of
// the same pixels, either as bytes (what `xxd -i -n NAME vesk.raw` gives,
// made const so that it stays in flash) or as uint16_t values with the
// width and height.

const hex = Array.from({ length: 256 }, (_, v) => "0x" + v.toString(16).padStart(2, "0"));

// Takes back what the link offered: no address, nothing to save.
export function withdraw(link) {
    const address = link.getAttribute("href");
    if (address)
        URL.revokeObjectURL(address);
    link.removeAttribute("href");
    link.setAttribute("aria-disabled", "true");
}

// Offers a copy of bytes as the link's file; returns the copy, a Blob.
export function offer(link, bytes) {
    withdraw(link);
    const saved = new Blob([bytes], { type: "application/octet-stream" });
    link.href = URL.createObjectURL(saved);
    link.removeAttribute("aria-disabled");
    return saved;
}

// C's keywords up to C23, none of which names an array.
const keywords = new Set(("auto break case char const continue default do double else enum extern " +
    "float for goto if inline int long register restrict return short signed sizeof static struct " +
    "switch typedef union unsigned void volatile while _Alignas _Alignof _Atomic _BitInt _Bool " +
    "_Complex _Decimal128 _Decimal32 _Decimal64 _Generic _Imaginary _Noreturn _Static_assert " +
    "_Thread_local alignas alignof bool constexpr false nullptr static_assert thread_local true " +
    "typeof typeof_unqual").split(" "));
// The name is also the header's file name.
export const max_name_length = 64;

// What is wrong with name as the array's name, or "" when nothing is.
export function c_name_problem(name) {
    if (name.length > max_name_length)
        return `The name has ${name.length} characters, more than the ${max_name_length} a name may have.`;
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(name))
        return `"${name}" is no C name: letters, digits and _, not first a digit.`;
    if (keywords.has(name))
        return `"${name}" is a C keyword; choose another name.`;
    return "";
}

function lines(count, per_line, item) {
    const out = [];
    for (let start = 0; start < count; start += per_line) {
        const end = Math.min(count, start + per_line);
        const items = [];
        for (let i = start; i < end; ++i)
            items.push(item(i));
        out.push("  " + items.join(", ") + (end < count ? "," : ""));
    }
    return out;
}

// bytes: vesk.raw's bytes; form: "bytes" or "words".
export function header_text(bytes, width, height, form, name) {
    if (form === "bytes") {
        return [`const unsigned char ${name}[] = {`,
                ...lines(bytes.length, 12, (i) => hex[bytes[i]]),
                "};",
                `const unsigned int ${name}_len = ${bytes.length};`,
                ""].join("\n");
    }
    return [`/* ${width} x ${height} pixels, row by row from the top left: RGB565, red in`,
             " * bits 15-11, green in 10-5, blue in 4-0. Sent as bytes, each value goes",
             " * high byte first. */",
             "#include <stdint.h>",
             "",
             `const unsigned int ${name}_width = ${width};`,
             `const unsigned int ${name}_height = ${height};`,
             `const uint16_t ${name}[${height} * ${width}] = {`,
             ...lines(bytes.length / 2, 8, (i) => hex[bytes[2 * i]] + hex[bytes[2 * i + 1]].slice(2)),
             "};",
             ""].join("\n");
}

// Saves text under name through a passing link, as the browser saves any
// download.
export function save_text(text, file_name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
    link.download = file_name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
