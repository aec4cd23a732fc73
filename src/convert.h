// The conversion: the input's pieces, as they are read, packed into the
// output's buffer, which goes to the file each time it is full.
#ifndef DROMLISH_CONVERT_H
#define DROMLISH_CONVERT_H

#include "input.h"
#include "output.h"

enum conversion {
    conversion_done,          // every whole pixel of the input is in the output
    conversion_read_failed,   // reading the input failed
    conversion_write_failed,  // writing the output failed
};

// Converts what `reader` delivers into `out`, to the end of the input. The
// output's buffer may still hold pixels at the end: close_output writes
// them out. After a failure the caller abandons the output.
conversion convert_input(input_reader *reader, output_file *out);

#endif
