// The platform interface on Windows.
//
// The lookup is the platform's own directory search: FindFirstFileA with
// the argument unchanged, so letter case, short names and the order of
// matches are the file system's. Its first entry is used and its handle
// stays open until the end of the run.
#include "platform.h"

#include <cstdlib>
#include <cstring>
#include <windows.h>

// The runtime's start-up must hand the argument over as typed: a pattern is
// matched by the lookup below, not expanded into many arguments.
extern "C" {
int _dowildcard = 0;
}

struct dir_search {
    HANDLE handle;
};

// The length of the argument's directory part: up to and including the
// last '\', '/' or a drive's ':'.
static size_t directory_part_length(const char *pattern)
{
    size_t length = 0;
    for (size_t i = 0; pattern[i] != '\0'; ++i)
        if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':')
            length = i + 1;
    return length;
}

bool dir_search_first(const char *pattern, dir_search **search, char *path,
                      size_t path_size, size_t *name_offset, uint64_t *size)
{
    *search = nullptr;
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern, &found);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    size_t dir_len = directory_part_length(pattern);
    size_t name_len = strlen(found.cFileName);
    dir_search *s = static_cast<dir_search *>(malloc(sizeof *s));
    if (s == nullptr || dir_len + name_len + 1 > path_size) {
        free(s);
        FindClose(handle);
        return false;
    }
    memcpy(path, pattern, dir_len);
    memcpy(path + dir_len, found.cFileName, name_len + 1);
    *name_offset = dir_len;
    *size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    s->handle = handle;
    *search = s;
    return true;
}

void dir_search_end(dir_search *search)
{
    if (search == nullptr)
        return;
    FindClose(search->handle);
    free(search);
}

// Volume serial number and file index name a file whatever path leads to
// it: "VESK.RAW", a short name, a hard link.
static bool file_identity(const char *path, BY_HANDLE_FILE_INFORMATION *info)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BOOL ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok != 0;
}

bool same_file(const char *path_a, const char *path_b)
{
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    if (!file_identity(path_a, &a) || !file_identity(path_b, &b))
        return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

void *input_memory_alloc(size_t bytes)
{
    return malloc(bytes);
}

void input_memory_free(void *memory, size_t)
{
    free(memory);
}

// Reads copy: a mapped view would save little here and the targets of
// speed are set on Linux.
bool input_memory_map(FILE *, void *, uint64_t, uint64_t *)
{
    return false;
}

uint64_t input_memory_kept(FILE *, uint64_t delivered)
{
    return delivered;
}
