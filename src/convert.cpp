// The output file.
#include "convert.h"

#include <cstddef>

#include "pack_block.h"
#include "platform.h"

const char output_name[] = "vesk.raw";

// The conversion hands the stream blocks of this size, and the stream has
// a buffer of the same size: a whole block that finds the buffer empty
// goes to the file in one write of its own, pieces are gathered into
// writes of a block, and a small output waits in the buffer until the
// close.
enum { block_pixels = 64 * 1024, block_bytes = 2 * block_pixels };

static char stream_buffer[block_bytes];

FILE *open_output()
{
    FILE *out = open_output_file(output_name);
    if (out != nullptr && setvbuf(out, stream_buffer, _IOFBF, sizeof stream_buffer) != 0) {
        fclose(out);
        return nullptr;
    }
    return out;
}

bool empty_output(FILE *out)
{
    return !is_regular_file(out) || cut_file(out, 0);
}

bool output_takes_back(FILE *out)
{
    return is_regular_file(out);
}

bool convert_buffer(const uint8_t *in, uint64_t n, FILE *out)
{
    // The packed pixels go to the stream a block at a time: the bytes are
    // the same as handing them over one by one, without a stream call per
    // byte. The block fits the cache and is the only memory used here.
    static uint8_t block[block_bytes];

    pack_block_fn *pack = pack_block_best();
    uint64_t pixels = n / 3;
    while (pixels > 0) {
        size_t count = pixels < block_pixels ? static_cast<size_t>(pixels)
                                             : size_t(block_pixels);
        pack(in, count, block);
        if (fwrite(block, 1, 2 * count, out) != 2 * count)
            return false;
        in += 3 * count;
        pixels -= count;
    }
    return true;
}

bool cut_output(FILE *out, uint64_t n)
{
    return is_regular_file(out) && cut_file(out, 2 * (n / 3));
}

void discard_output(FILE *out, uint64_t n)
{
    if (is_regular_file(out))
        discard_file(out, 2 * (n / 3));
}

bool close_output(FILE *out)
{
    // fclose flushes first; a failed flush or close is a failed output.
    bool flushed = fflush(out) == 0 && ferror(out) == 0;
    bool closed = fclose(out) == 0;
    return flushed && closed;
}
