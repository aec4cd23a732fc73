// The conversion.
#include "convert.h"

#include "pack_block.h"

conversion convert_input(input_reader *reader, output_file *out)
{
    // The pixels are packed a buffer's room at a time; the bytes are the
    // same as handing them over one by one.
    pack_block_fn *pack = pack_block_best();
    for (;;) {
        input_piece piece = next_input(reader);
        if (piece.status == input_done)
            return conversion_done;
        if (piece.status == input_failed)
            return conversion_read_failed;
        const uint8_t *in = piece.bytes;
        size_t pixels = piece.count / 3;
        while (pixels > 0) {
            size_t room = (output_block_bytes - out->buffered) / 2;
            size_t count = pixels < room ? pixels : room;
            pack(in, count, out->block + out->buffered);
            out->buffered += 2 * count;
            if (out->buffered == output_block_bytes && !flush_output(out))
                return conversion_write_failed;
            in += 3 * count;
            pixels -= count;
        }
    }
}
