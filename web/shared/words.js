// The words both sides write numbers and messages in.

// A whole number as the page writes it: "16,777,216".
export function number(n) {
    return n.toLocaleString("en");
}

// A count of things in words: "1 byte", "2,048 bytes".
export function counted(n, thing) {
    return `${number(n)} ${thing}${n === 1 ? "" : "s"}`;
}

// A message as a sentence: one full stop at its end, never two.
export function sentence(message) {
    return /[.!?]$/.test(message) ? message : `${message}.`;
}
