// Input lookup and loading.
#include "input.h"

#include <cstring>

#include "mapped_input.h"
#include "platform.h"

// A read asks for this much at most: whole pixels, a few cache-sized
// conversion blocks. A piece's buffer holds one and the incomplete pixel
// carried over from the one before.
enum { piece_bytes = 3 << 17 };
// How much of a mapped file one piece covers: whole pixels, and small
// enough that a file that fails or shrinks is noticed soon.
enum { mapped_window = 3 << 20 };

// Aligned for the kernel's copy into it, which is several times slower
// into memory that is not aligned to 32 bytes on some CPUs.
alignas(64) static uint8_t piece_buffer[piece_bytes + 2];

static uint64_t whole_pixels(uint64_t bytes)
{
    return bytes - bytes % 3;
}

bool find_input(const char *pattern, input_entry *entry)
{
    entry->name[0] = '\0';
    entry->size = 0;
    entry->search = nullptr;
    return dir_search_first(pattern, &entry->search, entry->name, sizeof entry->name,
                            &entry->size);
}

uint8_t *alloc_input_buffer(uint64_t size)
{
    // Read in pieces, an input of any size needs no more than the piece
    // buffer. Only one that may be mapped whole needs room for all of its
    // bytes and a spare one; where that cannot be had (size + 1 is no
    // size_t, or no memory), it is read in pieces too.
    if (!input_may_be_mapped(size) || size >= static_cast<uint64_t>(SIZE_MAX))
        return piece_buffer;
    void *memory = input_memory_alloc(static_cast<size_t>(size) + 1);
    return memory != nullptr ? static_cast<uint8_t *>(memory) : piece_buffer;
}

void free_input_buffer(uint8_t *buffer, uint64_t size)
{
    if (buffer != piece_buffer)
        input_memory_free(buffer, static_cast<size_t>(size) + 1);
}

FILE *open_input(const input_entry *entry)
{
    return open_found_file(entry->search, entry->name);
}

void start_input(input_reader *reader, FILE *in, uint8_t *buffer, uint64_t size,
                 bool output_takes_back)
{
    reader->in = in;
    reader->route = route_read;
    reader->limit = size;
    reader->handed = 0;
    reader->carried = 0;
    reader->at_end = false;
    reader->buffer = piece_buffer;
    if (size == 0 || !is_regular_file(in)) {
        // The listing says nothing about how much a stream holds.
        reader->limit = UINT64_MAX;
    } else if (buffer != piece_buffer && output_takes_back && map_input(in, buffer, size)) {
        reader->buffer = buffer;
        reader->route = route_mapped;
    }
}

static input_piece piece(input_status status, const uint8_t *bytes, uint64_t count)
{
    input_piece p;
    p.status = status;
    p.bytes = bytes;
    p.count = count;
    return p;
}

// Each read lands after the bytes of an incomplete pixel kept from the
// read before, and the whole pixels among them are handed out.
static input_piece next_read(input_reader *r)
{
    uint8_t *buffer = r->buffer;
    memcpy(buffer, r->carry, r->carried);
    for (;;) {
        uint64_t position = r->handed + r->carried;
        if (r->at_end || position >= r->limit)
            return piece(input_done, nullptr, 0);
        uint64_t want = r->limit - position;
        if (want > piece_bytes)
            want = piece_bytes;
        bool failed = false;
        size_t got = read_file_bytes(r->in, buffer + r->carried, static_cast<size_t>(want),
                                     &failed);
        if (failed)
            return piece(input_failed, nullptr, 0);
        if (got == 0) {
            r->at_end = true;
            return piece(input_done, nullptr, 0);
        }
        size_t total = r->carried + got;
        size_t whole = static_cast<size_t>(whole_pixels(total));
        r->carried = total - whole;
        memcpy(r->carry, buffer + whole, r->carried);
        if (whole == 0)
            continue;
        r->handed += whole;
        return piece(input_bytes, buffer, whole);
    }
}

// A mapped file, a window at a time. Before each window, the bytes handed
// out so far are checked: a page that could not be read, or a file that
// has shrunk, means that some of them were not the file's. They are taken
// back, and the rest of the file is read again from there, with reads that
// report a failure as such and deliver only real bytes.
static input_piece next_mapped(input_reader *r)
{
    uint64_t kept = input_bytes_real(r);
    if (kept < r->handed) {
        if (!seek_file(r->in, kept))
            return piece(input_failed, nullptr, 0);
        r->route = route_read;
        r->buffer = piece_buffer;
        r->handed = kept;
        r->carried = 0;
        return piece(input_retracted, nullptr, kept);
    }
    uint64_t end = whole_pixels(r->limit);
    if (r->handed == end)
        return piece(input_done, nullptr, 0);
    uint64_t count = end - r->handed;
    if (count > mapped_window)
        count = mapped_window;
    input_piece p = piece(input_bytes, r->buffer + r->handed, count);
    r->handed += count;
    return p;
}

input_piece next_input(input_reader *reader)
{
    if (reader->route == route_mapped)
        return next_mapped(reader);
    return next_read(reader);
}

uint64_t input_bytes_real(input_reader *reader)
{
    if (reader->route != route_mapped)
        return reader->handed;
    return whole_pixels(mapped_length_kept(reader->in, reader->handed));
}

void end_search(input_entry *entry)
{
    dir_search_end(entry->search);
    entry->search = nullptr;
}

void close_input(FILE *in)
{
    fclose(in);
}
