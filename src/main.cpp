// dromlish: converts a file of headerless 24-bit pixels (blue, green,
// red) into headerless 16-bit 5-6-5 pixels, most significant byte first,
// written to "vesk.raw" in the current directory.
//
// The driver: one straight run of steps, and the only place that decides
// how a run ends.
#include <cstdio>
#include <cstdlib>

#include "input.h"
#include "output.h"
#include "platform.h"

// The numbers in the fatal message.
enum fatal_code {
    fatal_start = 2,           // the standard streams or signals cannot be set up
    fatal_no_memory = 5,       // memory or descriptors ran out: at the lookup,
                               // for the input buffer, or opening a file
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

    // An input found to be "vesk.raw" ends the run before the output is
    // opened: opening a FIFO would wait for a reader that never comes, and
    // a file the program can only write or only read would otherwise be
    // taken for an input or an output that cannot be opened.
    if (found_file_is(&entry, output_name))
        fatal_exit(fatal_input_is_output);

    // "vesk.raw" is opened without being emptied, and emptied only once
    // the two open files are known to differ: whatever the names and links
    // led to, and whatever changed on the way, the input is never the
    // file cut to zero.
    output_file out;
    step_result out_opened = open_output(&out);
    FILE *in = nullptr;
    file_info in_info = file_info();
    step_result in_opened = open_input(&entry, &in, &in_info);
    if (in_opened != step_done) {
        // The output made stays behind, empty, unless what stands in the
        // input's place may be the output itself.
        if (out_opened == step_done) {
            if (!same_file(&in_info, &out.info))
                empty_output(&out);
            abandon_output(&out, kept_untouched);
        }
        fatal_exit(in_opened == step_no_memory ? fatal_no_memory : fatal_input_open);
    }
    if (out_opened != step_done)
        fatal_exit(out_opened == step_no_memory ? fatal_no_memory : fatal_output_open);
    if (same_file(&in_info, &out.info)) {
        abandon_output(&out, kept_untouched);
        fatal_exit(fatal_input_is_output);
    }
    if (!empty_output(&out)) {
        abandon_output(&out, kept_untouched);
        fatal_exit(fatal_output_open);
    }

    // The input is converted as it is read. A read error leaves the output
    // empty; a failed write leaves the whole pixels of what reached it.
    input_reader reader;
    start_input(&reader, in, in_info.regular, entry.size, buffer);
    for (;;) {
        input_piece piece = next_input(&reader);
        if (piece.status == input_done)
            break;
        if (piece.status == input_failed) {
            abandon_output(&out, kept_nothing);
            fatal_exit(fatal_input_read);
        }
        if (!write_output(&out, piece.bytes, piece.count)) {
            abandon_output(&out, kept_whole_pixels);
            fatal_exit(fatal_output_write);
        }
    }
    if (!close_output(&out))
        fatal_exit(fatal_output_write);

    free_input_buffer(buffer);
    end_search(&entry);
    fclose(in);
    return status_done;
}
