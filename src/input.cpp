// Input lookup and loading.
#include "input.h"

#include <cstddef>
#include <sys/stat.h>

#include "platform.h"

bool find_input(const char *pattern, input_entry *entry)
{
    entry->path[0] = '\0';
    entry->name = entry->path;
    entry->size = 0;
    entry->search = nullptr;
    size_t name_offset = 0;
    if (!dir_search_first(pattern, &entry->search, entry->path, sizeof entry->path,
                          &name_offset, &entry->size))
        return false;
    entry->name = entry->path + name_offset;
    return true;
}

uint8_t *alloc_input_buffer(uint64_t size)
{
    // size + 1 must be a size_t: on a 32-bit build a file of 4 GiB - 1
    // bytes or more gets no buffer.
    if (size >= static_cast<uint64_t>(SIZE_MAX))
        return nullptr;
    return static_cast<uint8_t *>(
        input_memory_alloc(static_cast<size_t>(size) + 1));
}

void free_input_buffer(uint8_t *buffer, uint64_t size)
{
    input_memory_free(buffer, static_cast<size_t>(size) + 1);
}

bool input_is_file(const input_entry *entry, const char *name)
{
    return same_file(entry->path, name);
}

FILE *open_input(const input_entry *entry)
{
    FILE *in = fopen(entry->path, "rb");
    if (in == nullptr)
        return nullptr;
    // Some systems open a directory for reading; it is still no input.
    struct stat st;
    if (fstat(fileno(in), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(in);
        return nullptr;
    }
    return in;
}

bool read_input(FILE *in, uint8_t *buffer, uint64_t size, uint64_t *delivered)
{
    // A large regular file is mapped into the buffer rather than copied.
    if (input_memory_map(in, buffer, size, delivered))
        return true;

    // One request as far as the caller is concerned; handed to the stream
    // in pieces so that no runtime meets a count it cannot take.
    const uint64_t piece_max = uint64_t(1) << 30;
    uint64_t done = 0;
    while (done < size) {
        uint64_t want = size - done;
        if (want > piece_max)
            want = piece_max;
        size_t got = fread(buffer + done, 1, static_cast<size_t>(want), in);
        done += got;
        if (got < want)
            break;
    }
    *delivered = done;
    return ferror(in) == 0;
}

uint64_t input_bytes_kept(FILE *in, uint64_t delivered)
{
    return input_memory_kept(in, delivered);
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
