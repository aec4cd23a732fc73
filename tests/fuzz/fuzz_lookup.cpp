// The whole POSIX lookup on a small directory with fuzzed patterns: no
// crash, and its answer is the smallest name the matcher accepts (or the
// name itself, for a pattern without wildcards).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "input.h"
#include "platform.h"
#include "reference_match.h"
#include "wildcard.h"

namespace {

// Set once at start-up and only read by the runs after that. It has no trailing slash, so every
// path built from it adds one.
std::string dir;
// Serves both as the list of entries to create and as the model the expected answer is computed
// from, so the two cannot drift apart. Order does not matter, but "sub" becomes a directory.
const std::vector<std::string> names = {
    "a.dat",    "b.dat",       "ab.dat",
    "A.DAT",    ".hidden",     "x[1].dat",
    "vesk.raw", "sub",         "\xC3\xA9t\xC3\xA9.dat",
    "a b",      "-x",          "star*name",
    "q?mark",   "back\\slash", "dot.",
    "..x",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char templ[] = "/tmp/dromlish-fuzz-lookup-XXXXXX";
    if (mkdtemp(templ) == nullptr)
        abort();
    dir = templ;
    for (const std::string &n : names) {
        std::string path = dir + "/" + n;
        if (n == "sub") {
            mkdir(path.c_str(), 0755);
        } else {
            FILE *f = fopen(path.c_str(), "wb");
            if (f == nullptr)
                abort();
            // Each file holds its own name, so its size is the name's length: 5 bytes for "a.dat".
            fwrite(n.data(), 1, n.size(), f);
            fclose(f);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string pattern(reinterpret_cast<const char *>(data), size);
    // A NUL would cut the C string short and a slash would lead out of the flat directory, so the
    // model would no longer apply. Returning -1 keeps the input out of libFuzzer's corpus.
    if (size > 200 || pattern.find('\0') != std::string::npos ||
        pattern.find('/') != std::string::npos)
        return -1;
    std::string full = dir + "/" + pattern;

    // What the lookup must answer.
    bool want_found = false;
    std::string want_name;
    if (!pattern.empty() && pattern != "." && pattern != "..") {
        for (const std::string &n : names) {
            bool match =
                has_wildcards(pattern.c_str()) ? reference_match(pattern, n) : n == pattern;
            // Keeps the smallest match in byte order: "*" gives "-x", as '-' (0x2D) sorts before
            // '.' (0x2E) and the letters.
            if (match && (!want_found || strcmp(n.c_str(), want_name.c_str()) < 0)) {
                want_found = true;
                want_name = n;
            }
        }
    }

    input_entry entry;
    bool found = find_input(full.c_str(), &entry) == step_done;
    if (found != want_found)
        __builtin_trap();
    if (found) {
        if (want_name != found_name(&entry))
            __builtin_trap();
        struct stat st;
        std::string path = dir + "/" + want_name;
        if (stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != entry.size)
            __builtin_trap();
        // The file found opens through the search (a directory does not).
        os_file f = -1;
        file_info info;
        bool opened = open_input(&entry, &f, &info) == step_done;
        // Traps both when a directory opens and when a regular file does not.
        if (opened == S_ISDIR(st.st_mode))
            __builtin_trap();
        if (opened)
            close_file(f);
    }
    // Reached whether or not a name was found, and only after open_input has used the entry.
    end_search(&entry);
    return 0;
}
