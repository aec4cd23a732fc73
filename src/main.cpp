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
#include "open_files.h"
#include "output.h"
#include "platform.h"

// The numbers in the fatal message.
enum fatal_code {
    fatal_start = 2,             // the standard streams or signals cannot be set up
    fatal_no_memory = 5,         // memory or descriptors ran out: at the lookup,
                                 // for the input buffer, or opening a file
    fatal_input_open = 10,       // the input cannot be opened
    fatal_input_is_output = 11,  // the input is "vesk.raw" itself
    fatal_input_read = 12,       // reading the input failed
    fatal_output_open = 20,      // "vesk.raw" cannot be created or opened
    fatal_output_write = 21,     // writing, flushing or closing "vesk.raw" failed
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

// The fatal code for each way opening the two files can fail.
static long code_for(files_opened opened)
{
    switch (opened) {
    case files_no_memory:
        return fatal_no_memory;
    case files_input_not_openable:
        return fatal_input_open;
    case files_input_is_output:
        return fatal_input_is_output;
    case files_output_not_openable:
        return fatal_output_open;
    case files_open:
        break;
    }
    return fatal_output_open;
}

int DROMLISH_MAIN(int argc, name_char **argv)
{
    // Before anything is opened or written.
    if (!platform_start())
        fatal_exit(fatal_start);

    if (argc != 2) {
        show_usage();
        return status_usage;
    }

    input_entry entry;
    step_result found = find_input(argv[1], &entry);
    if (found == step_no_memory)
        fatal_exit(fatal_no_memory);
    if (found != step_done)
        return status_done;

    uint8_t *buffer = alloc_input_buffer();
    if (buffer == nullptr)
        fatal_exit(fatal_no_memory);

    // "vesk.raw" is emptied only once it is known not to be the input.
    os_file in;
    file_info in_info;
    output_file out;
    files_opened opened = open_files(&entry, &in, &in_info, &out);
    if (opened != files_open)
        fatal_exit(code_for(opened));

    // The input is converted as it is read. A read error leaves the output
    // empty; a failed write leaves the whole pixels of what reached it.
    input_reader reader;
    start_input(&reader, in, &in_info, entry.size, buffer);
    switch (convert_input(&reader, &out)) {
    case conversion_done:
        break;
    case conversion_read_failed:
        abandon_output(&out, kept_nothing);
        fatal_exit(fatal_input_read);
    case conversion_write_failed:
        abandon_output(&out, kept_whole_pixels);
        fatal_exit(fatal_output_write);
    }
    if (!close_output(&out))
        fatal_exit(fatal_output_write);

    free_input_buffer(buffer);
    end_search(&entry);
    close_file(in);
    return status_done;
}
