// The output file.
#include "output.h"

#include <cstdlib>

const char output_name[] = "vesk.raw";

// The buffer starts on this boundary, as the input's pieces do (copies out
// of memory aligned to less are slower on some CPUs).
enum { block_alignment = 64 };

static void free_block(output_file *out)
{
    free(out->memory);
    out->memory = nullptr;
    out->block = nullptr;
}

step_result open_output(output_file *out)
{
    out->memory = malloc(output_block_bytes + block_alignment);
    if (out->memory == nullptr)
        return step_no_memory;
    uintptr_t address = reinterpret_cast<uintptr_t>(out->memory);
    out->block = static_cast<uint8_t *>(out->memory) +
                 (block_alignment - address % block_alignment) % block_alignment;
    out->buffered = 0;
    out->reached = 0;
    out->cut_at_close = false;
    step_result r = open_output_file(output_name, &out->file, &out->info);
    if (r != step_done)
        free_block(out);
    return r;
}

bool empty_output(output_file *out)
{
    if (out->info.kind != file_disk)
        return true;
    // A file that lists no bytes is not cut now: cutting even an empty file
    // to zero makes some file systems (ext4) write it all out at the close.
    // It is cut at the close instead, to what was written, which costs
    // nothing where it holds just that, and drops what a file system whose
    // listing lags behind (FUSE, NFS) did not count. A block device lists
    // no bytes either and cannot be cut: it is left as it is.
    if (out->info.length == 0) {
        out->cut_at_close = out->info.regular;
        return true;
    }
    if (!cut_file(out->file, 0))
        return false;
    out->info.length = 0;
    return true;
}

bool flush_output(output_file *out)
{
    // Every byte the system reports written is counted, whatever happens
    // next. A write that takes nothing, with no error, would take nothing
    // if asked again: that is a failure too.
    const uint8_t *next = out->block;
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

bool close_output(output_file *out)
{
    // The last write is checked on its own: a close that wrote it out and
    // failed could leave half a pixel behind.
    if (!flush_output(out)) {
        abandon_output(out, kept_whole_pixels);
        return false;
    }
    bool cut = !out->cut_at_close || cut_file(out->file, out->reached);
    bool closed = close_file(out->file);
    free_block(out);
    return cut && closed;
}

bool abandon_output(output_file *out, output_kept kept)
{
    // What reached the file is exactly the first `reached` bytes of the
    // conversion; whole pixels of them may stay. A pipe or a device keeps
    // what it was given; a file left untouched keeps what it held.
    bool cut = true;
    if (kept != kept_untouched && out->info.kind == file_disk) {
        uint64_t keep = kept == kept_whole_pixels ? out->reached - out->reached % 2 : 0;
        cut = cut_file(out->file, keep);
    }
    out->buffered = 0;
    close_file(out->file);
    free_block(out);
    return cut;
}
