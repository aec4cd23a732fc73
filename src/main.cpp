// dromlish: converts a file of headerless 24-bit pixels (blue, green,
// red) into headerless 16-bit 5-6-5 pixels, most significant byte first,
// written to "vesk.raw" in the current directory.
//
// The driver: one straight run of steps, and the only place that decides
// how a run ends.
#include <cstdio>
#include <cstdlib>

#include "convert.h"
#include "input.h"

// The numbers in the fatal message.
enum fatal_code {
    fatal_no_memory = 5,       // no buffer for the input
    fatal_input_open = 10,     // the input cannot be opened
    fatal_input_is_output = 11,  // the input is "vesk.raw" itself
    fatal_input_read = 12,     // reading the input failed
    fatal_output_open = 20,    // "vesk.raw" cannot be created or opened
    fatal_output_write = 21,   // writing, flushing or closing "vesk.raw" failed
};

enum exit_status {
    status_done = 0,
    status_fatal = 1,
    status_usage = 3,
};

static void show_usage()
{
    fputs("dromlish - raw 24-bit BGR to 16-bit RGB565 converter\n", stdout);
    fflush(stdout);
    fputs("Usage: dromlish filename\n", stdout);
    fflush(stdout);
}

[[noreturn]] static void fatal_exit(long code)
{
    fprintf(stderr, "Hardcore exit, any error: %ld\n", code);
    exit(status_fatal);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        show_usage();
        return status_usage;
    }

    input_entry entry;
    if (!find_input(argv[1], &entry))
        return status_done;

    uint8_t *buffer = alloc_input_buffer(entry.size);
    if (buffer == nullptr)
        fatal_exit(fatal_no_memory);

    // Opening the output empties it: never when it is the input.
    if (input_is_file(&entry, output_name))
        fatal_exit(fatal_input_is_output);

    FILE *out = open_output();
    FILE *in = open_input(&entry);
    if (in == nullptr)
        fatal_exit(fatal_input_open);
    if (out == nullptr)
        fatal_exit(fatal_output_open);

    uint64_t delivered = 0;
    if (!read_input(in, buffer, entry.size, &delivered))
        fatal_exit(fatal_input_read);

    // Only the bytes that arrived are converted.
    if (!convert_buffer(buffer, delivered, out))
        fatal_exit(fatal_output_write);
    // An input that shrank while it was being converted lost its tail:
    // only the pixels of the bytes still there are kept.
    uint64_t kept = input_bytes_kept(in, delivered);
    if (kept < delivered && !cut_output(out, kept))
        fatal_exit(fatal_output_write);
    if (!close_output(out))
        fatal_exit(fatal_output_write);

    free_input_buffer(buffer, entry.size);
    end_search(&entry);
    close_input(in);
    return status_done;
}
