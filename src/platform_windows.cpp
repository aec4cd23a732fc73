// The platform interface on Windows.
//
// The lookup is the platform's own directory search: FindFirstFileA with
// the argument unchanged, so letter case, short names and the order of
// matches are the file system's. Its first entry is used and its handle
// stays open until the end of the run.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <windows.h>

#include "input.h"

// The runtime's start-up must hand the argument over as typed: a pattern is
// matched by the lookup below, not expanded into many arguments.
extern "C" {
int _dowildcard = 0;
}

bool platform_start()
{
    // A process started without a console stream gets none here, and no
    // file of ours takes its place; there is no signal for a closed pipe.
    return true;
}

struct dir_search {
    HANDLE handle;
    WIN32_FIND_DATAA found;
    // The file to open: the argument's directory part and the entry's name.
    char path[2 * MAX_PATH];
};

// The length of the argument's directory part: up to and including the
// last '\\', '/' or a drive's ':'.
static size_t directory_part_length(const char *pattern)
{
    size_t length = 0;
    for (size_t i = 0; pattern[i] != '\0'; ++i)
        if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':')
            length = i + 1;
    return length;
}

step_result find_input(const char *pattern, input_entry *entry)
{
    entry->name = "";
    entry->size = 0;
    entry->search = nullptr;
    dir_search *s = static_cast<dir_search *>(malloc(sizeof *s));
    if (s == nullptr)
        return step_no_memory;
    s->handle = FindFirstFileA(pattern, &s->found);
    if (s->handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        free(s);
        return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? step_no_memory
                                                                               : step_failed;
    }
    size_t dir_len = directory_part_length(pattern);
    size_t name_len = strlen(s->found.cFileName);
    if (dir_len + name_len + 1 > sizeof s->path) {
        FindClose(s->handle);
        free(s);
        return step_failed;
    }
    memcpy(s->path, pattern, dir_len);
    memcpy(s->path + dir_len, s->found.cFileName, name_len + 1);
    entry->name = s->found.cFileName;
    entry->size = (static_cast<uint64_t>(s->found.nFileSizeHigh) << 32) | s->found.nFileSizeLow;
    entry->search = s;
    return step_done;
}

void end_search(input_entry *entry)
{
    if (entry->search == nullptr)
        return;
    FindClose(entry->search->handle);
    free(entry->search);
    entry->search = nullptr;
    entry->name = "";
}

static HANDLE handle_of(FILE *f)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

// Volume serial number and file index name a file whatever path leads to
// it: "VESK.RAW", a short name, a hard link. The creation time, which one
// file keeps, tells apart files whose volume serial numbers coincide (Wine
// gives every Unix mount the same one).
static void describe(HANDLE h, file_info *info)
{
    info->regular = GetFileType(h) == FILE_TYPE_DISK;
    info->length = 0;
    info->identified = false;
    info->identity[0] = info->identity[1] = info->identity[2] = 0;
    BY_HANDLE_FILE_INFORMATION i;
    if (!info->regular || GetFileInformationByHandle(h, &i) == 0)
        return;
    info->length = (static_cast<uint64_t>(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
    info->identified = true;
    info->identity[0] = i.dwVolumeSerialNumber;
    info->identity[1] = (static_cast<uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow;
    info->identity[2] = (static_cast<uint64_t>(i.ftCreationTime.dwHighDateTime) << 32) |
                        i.ftCreationTime.dwLowDateTime;
}

static bool identity_of_path(const char *path, file_info *info)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    describe(h, info);
    CloseHandle(h);
    return info->identified;
}

bool found_file_is(const input_entry *entry, const char *other)
{
    file_info a;
    file_info b;
    return identity_of_path(entry->search->path, &a) && identity_of_path(other, &b) &&
           same_file(&a, &b);
}

static step_result opened(FILE *f, int error, FILE **stream, file_info *info)
{
    *stream = f;
    if (f == nullptr)
        return error == ENOMEM ? step_no_memory : step_failed;
    describe(handle_of(f), info);
    return step_done;
}

step_result open_input(const input_entry *entry, FILE **in, file_info *info)
{
    // A directory does not open as a stream here.
    FILE *f = fopen(entry->search->path, "rb");
    return opened(f, errno, in, info);
}

size_t read_input_bytes(FILE *in, void *bytes, size_t count, bool *failed)
{
    size_t got = fread(bytes, 1, count, in);
    if (got < count && ferror(in))
        *failed = true;
    return got;
}

// A pipe or a device is never the output file, and has no identity to ask
// for. Files that cannot be told apart count as one.
bool same_file(const file_info *a, const file_info *b)
{
    if (!a->regular || !b->regular)
        return false;
    if (!a->identified || !b->identified)
        return true;
    return a->identity[0] == b->identity[0] && a->identity[1] == b->identity[1] &&
           a->identity[2] == b->identity[2];
}

step_result open_output_file(const char *name, FILE **out, file_info *info)
{
    // Append mode creates the file and keeps what it holds; every write
    // goes to the end, which cut_file moves.
    FILE *f = fopen(name, "ab");
    return opened(f, errno, out, info);
}

bool cut_file(FILE *f, uint64_t length)
{
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(length);
    HANDLE h = handle_of(f);
    return SetFilePointerEx(h, position, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(h) != 0;
}

bool file_length(FILE *f, uint64_t *length)
{
    LARGE_INTEGER size;
    if (GetFileSizeEx(handle_of(f), &size) == 0)
        return false;
    *length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

void close_unwritten(FILE *f)
{
    // The descriptor is closed under the stream, so that what the stream
    // still holds has nowhere to go at its close.
    _close(_fileno(f));
    fclose(f);
}
