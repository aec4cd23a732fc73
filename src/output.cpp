// The output file.
#include "output.h"

#include <cstddef>

#include "pack_block.h"

const char output_name[] = "vesk.raw";

enum { block_bytes = 2 * output_block_pixels };

static char stream_buffer[block_bytes];

step_result open_output(output_file *out)
{
    out->written = 0;
    step_result opened = open_output_file(output_name, &out->stream, &out->info);
    if (opened != step_done)
        return opened;
    if (setvbuf(out->stream, stream_buffer, _IOFBF, sizeof stream_buffer) != 0) {
        fclose(out->stream);
        return step_no_memory;
    }
    return step_done;
}

bool empty_output(output_file *out)
{
    // A file that is empty already is left alone: cutting even an empty
    // file to zero makes some file systems (ext4) write it all out at the
    // close.
    if (!out->info.regular || out->info.length == 0)
        return true;
    if (!cut_file(out->stream, 0))
        return false;
    out->info.length = 0;
    return true;
}

bool write_output(output_file *out, const uint8_t *in, size_t n)
{
    // The packed pixels go to the stream a block at a time: the bytes are
    // the same as handing them over one by one, without a stream call per
    // byte. The block fits the cache and is the only memory used here.
    static uint8_t block[block_bytes];

    pack_block_fn *pack = pack_block_best();
    size_t pixels = n / 3;
    while (pixels > 0) {
        size_t count = pixels < output_block_pixels ? pixels : size_t(output_block_pixels);
        pack(in, count, block);
        size_t wrote = fwrite(block, 1, 2 * count, out->stream);
        out->written += wrote;
        if (wrote != 2 * count)
            return false;
        in += 3 * count;
        pixels -= count;
    }
    return true;
}

bool close_output(output_file *out)
{
    // fclose flushes first, but a flush that fails there could leave half
    // a pixel behind: the flush is checked on its own.
    if (fflush(out->stream) != 0 || ferror(out->stream) != 0) {
        abandon_output(out, kept_whole_pixels);
        return false;
    }
    return fclose(out->stream) == 0;
}

void abandon_output(output_file *out, output_kept kept)
{
    // What reached the file is a prefix of the bytes handed to the stream:
    // all of it that is whole pixels may stay. Where the length cannot be
    // asked, nothing stays.
    if (kept != kept_untouched && out->info.regular) {
        uint64_t keep = 0;
        if (kept == kept_whole_pixels && file_length(out->stream, &keep)) {
            if (keep > out->written)
                keep = out->written;
            keep -= keep % 2;
        }
        cut_file(out->stream, keep);
    }
    close_unwritten(out->stream);
}
