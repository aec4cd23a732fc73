// Pixel packing and the output file.
#include "convert.h"

#include <cstddef>

#include "pack_block.h"

const char output_name[] = "vesk.raw";

FILE *open_output()
{
    return fopen(output_name, "wb");
}

bool convert_buffer(const uint8_t *in, uint64_t n, FILE *out)
{
    // The packed pixels go to the stream a block at a time: the bytes are
    // the same as handing them over one by one, without a stream call per
    // byte. The block fits the cache and is the only memory used here.
    enum { block_pixels = 64 * 1024 };
    static uint8_t block[2 * block_pixels];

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

bool close_output(FILE *out)
{
    // fclose flushes first; a failed flush or close is a failed output.
    bool flushed = fflush(out) == 0 && ferror(out) == 0;
    bool closed = fclose(out) == 0;
    return flushed && closed;
}
