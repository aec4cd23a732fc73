// Opening the input and "vesk.raw" together.
#include "open_files.h"

bool may_be_one_file(const file_info *a, const file_info *b)
{
    if (a->kind == file_absent || a->kind == file_stream || b->kind == file_absent ||
        b->kind == file_stream)
        return false;
    if (a->kind == file_unknown || b->kind == file_unknown || !a->identified || !b->identified)
        return true;
    return same_identity(a, b);
}

files_opened open_files(const input_entry *entry, os_file *in, file_info *in_info, output_file *out)
{
    // An input found to be "vesk.raw" (by its name in this directory, or by
    // an identity that the lookup saw) is refused before anything is
    // opened: opening a FIFO would wait for a reader that never comes, and
    // a file the program can only write or only read would otherwise be
    // taken for an input or an output that cannot be opened.
    if (found_entry_is(entry, output_name))
        return files_input_is_output;

    // "vesk.raw" is opened first, without being emptied; the input is
    // opened next, and the two are compared as the open files they are.
    step_result out_opened = open_output(out);
    step_result in_opened = open_input(entry, in, in_info);
    if (in_opened != step_done) {
        // The output made stays behind, empty, unless what stands in the
        // input's place may be the output itself. It is cut to nothing
        // whatever it lists: a listing that lags behind may say nothing of
        // what it holds.
        if (out_opened == step_done)
            abandon_output(out,
                           may_be_one_file(in_info, &out->info) ? kept_untouched : kept_nothing);
        return in_opened == step_no_memory ? files_no_memory : files_input_not_openable;
    }
    if (out_opened != step_done) {
        close_file(*in);
        return out_opened == step_no_memory ? files_no_memory : files_output_not_openable;
    }
    if (may_be_one_file(in_info, &out->info)) {
        abandon_output(out, kept_untouched);
        close_file(*in);
        return files_input_is_output;
    }
    if (!empty_output(out)) {
        abandon_output(out, kept_untouched);
        close_file(*in);
        return files_output_not_openable;
    }
    return files_open;
}
