// Input loading: the piece buffer, and the reads through it.
#include "input.h"

#include <cstdlib>
#include <cstring>

#include "platform.h"

// Reads land on this boundary.
enum { read_alignment = 64 };

uint8_t *alloc_input_buffer()
{
    // One spare boundary in front for the carried bytes, one for the
    // alignment of the piece behind them.
    return static_cast<uint8_t *>(malloc(input_piece_bytes + 2 * read_alignment));
}

void free_input_buffer(uint8_t *buffer) { free(buffer); }

void start_input(input_reader *reader, os_file in, const file_info *info, uint64_t size,
                 uint8_t *buffer)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(buffer) + read_alignment;
    uintptr_t misalignment = address % read_alignment;
    reader->in = in;
    reader->read_at = buffer + read_alignment + (misalignment ? read_alignment - misalignment : 0);
    // The listing says nothing about how much a stream holds.
    reader->limit = info->kind == file_disk && size != 0 ? size : UINT64_MAX;
    reader->taken = 0;
    reader->carried = 0;
    reader->carry_from = reader->read_at;
    reader->at_end = false;
}

static input_piece piece(input_status status, const uint8_t *bytes, size_t count)
{
    input_piece p;
    p.status = status;
    p.bytes = bytes;
    p.count = count;
    return p;
}

// Each read lands at the aligned read_at, right after the bytes of an
// incomplete pixel kept from the read before, and the whole pixels of the
// two together are handed out. The incomplete pixel at the end of a piece
// moves in front of read_at once the piece has been used, at the next call.
input_piece next_input(input_reader *r)
{
    memmove(r->read_at - r->carried, r->carry_from, r->carried);
    for (;;) {
        if (r->at_end || r->taken >= r->limit)
            return piece(input_done, nullptr, 0);
        uint64_t want = r->limit - r->taken;
        if (want > input_piece_bytes)
            want = input_piece_bytes;
        bool failed = false;
        size_t got = read_file(r->in, r->read_at, static_cast<size_t>(want), &failed);
        if (failed)
            return piece(input_failed, nullptr, 0);
        if (got == 0) {
            r->at_end = true;
            return piece(input_done, nullptr, 0);
        }
        r->taken += got;
        const uint8_t *start = r->read_at - r->carried;
        size_t total = r->carried + got;
        size_t whole = total - total % 3;
        r->carried = total - whole;
        r->carry_from = start + whole;
        if (whole > 0)
            return piece(input_bytes, start, whole);
        memmove(r->read_at - r->carried, r->carry_from, r->carried);
    }
}
