// The output file.
#include "output.h"

#include "pack_block.h"

const char output_name[] = "vesk.raw";

enum { block_bytes = 2 * output_block_pixels };

// The output's buffer: the only memory the conversion writes to.
static uint8_t block[block_bytes];

step_result open_output(output_file *out)
{
    out->buffered = 0;
    out->reached = 0;
    return open_output_file(output_name, &out->file, &out->info);
}

bool empty_output(output_file *out)
{
    // A file that is empty already is left alone: cutting even an empty
    // file to zero makes some file systems (ext4) write it all out at the
    // close.
    if (out->info.kind != file_disk || out->info.length == 0)
        return true;
    if (!cut_file(out->file, 0))
        return false;
    out->info.length = 0;
    return true;
}

// Hands the buffer to the system until every byte of it is written, going
// on after a short write. Every byte the system reports written is counted,
// whatever happens next. A write that takes nothing, with no error, would
// take nothing if asked again: that is a failure too.
static bool write_buffer(output_file *out)
{
    const uint8_t *next = block;
    size_t left = out->buffered;
    while (left > 0) {
        bool failed = false;
        size_t wrote = write_file(out->file, next, left, &failed);
        out->reached += wrote;
        next += wrote;
        left -= wrote;
        if (failed || (wrote == 0 && left > 0))
            return false;
    }
    out->buffered = 0;
    return true;
}

bool write_output(output_file *out, const uint8_t *in, size_t n)
{
    // The pixels are packed a buffer's room at a time; the bytes are the
    // same as handing them over one by one.
    pack_block_fn *pack = pack_block_best();
    size_t pixels = n / 3;
    while (pixels > 0) {
        size_t room = (block_bytes - out->buffered) / 2;
        size_t count = pixels < room ? pixels : room;
        pack(in, count, block + out->buffered);
        out->buffered += 2 * count;
        if (out->buffered == block_bytes && !write_buffer(out))
            return false;
        in += 3 * count;
        pixels -= count;
    }
    return true;
}

bool close_output(output_file *out)
{
    // The last write is checked on its own: a close that wrote it out and
    // failed could leave half a pixel behind.
    if (!write_buffer(out)) {
        abandon_output(out, kept_whole_pixels);
        return false;
    }
    return close_file(out->file);
}

bool abandon_output(output_file *out, output_kept kept)
{
    // What reached the file is exactly the first `reached` bytes of the
    // conversion; whole pixels of them may stay. A pipe or a device keeps
    // what it was given.
    bool cut = true;
    if (kept != kept_untouched && out->info.kind == file_disk) {
        uint64_t keep = kept == kept_whole_pixels ? out->reached - out->reached % 2 : 0;
        cut = cut_file(out->file, keep);
    }
    out->buffered = 0;
    close_file(out->file);
    return cut;
}
