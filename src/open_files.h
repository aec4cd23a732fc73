// Opening the input and "vesk.raw" together, so that the input is never the
// file emptied: whatever names and links lead to, and whatever changes on
// the way, "vesk.raw" is cut to zero only once both files are open and
// known to be two.
#ifndef DROMLISH_OPEN_FILES_H
#define DROMLISH_OPEN_FILES_H

#include "output.h"
#include "platform.h"

// How opening the two files ended. Wherever it failed, what was opened is
// closed again and "vesk.raw" is left as each value says.
enum files_opened {
    files_open,                 // both open, "vesk.raw" empty
    files_no_memory,            // memory or descriptors ran out: "vesk.raw"
                                // untouched, or empty when it was open
    files_input_not_openable,   // "vesk.raw" empty, unless what stands in
                                // the input's place may be "vesk.raw"
    files_input_is_output,      // "vesk.raw" untouched
    files_output_not_openable,  // "vesk.raw" cannot be opened or emptied
};

// Opens the input that the search found and "vesk.raw". On files_open,
// `in` (described by `in_info`) and `out` are the driver's to read, write
// and close.
files_opened open_files(const input_entry *entry, os_file *in, file_info *in_info,
                        output_file *out);

// True when the two files may be one and the same, which for "vesk.raw"
// and the input means it must not be emptied. What is not a file on a disk
// (nothing at all, a pipe, a device) is never the output; two disk files
// are one when their identities match, and a disk file without one may be
// any file. A file whose kind cannot be asked may be any file too.
bool may_be_one_file(const file_info *a, const file_info *b);

#endif
