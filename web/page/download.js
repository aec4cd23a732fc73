// What the page offers to save: the panel's bytes through the #download
// link, which acts as a button (Enter and Space both press it), and a
// header saved through a passing link, as the browser saves any download.

// Takes back what the link offered: no address, nothing to save.
export function withdraw(link) {
    const address = link.getAttribute("href");
    if (address) URL.revokeObjectURL(address);
    link.removeAttribute("href");
    link.setAttribute("aria-disabled", "true");
}

// Offers saved (a Blob) as the link's file, under file_name.
export function offer(link, saved, file_name) {
    withdraw(link);
    link.href = URL.createObjectURL(saved);
    link.download = file_name;
    link.textContent = `Save ${file_name}`;
    link.removeAttribute("aria-disabled");
}

// Space presses the link as Enter does, as on a button.
export function act_as_button(link) {
    link.tabIndex = 0;
    link.addEventListener("keydown", (event) => {
        if (event.key === " " && link.hasAttribute("href")) {
            event.preventDefault();
            link.click();
        }
    });
}

export function save_blob(blob, file_name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = file_name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
