// The platform interface on Windows.
//
// The lookup is the platform's own directory search: FindFirstFileA with
// the argument unchanged, so letter case, short names and the order of
// matches are the file system's. Its first entry is used and its handle
// stays open until the end of the run.
#include "platform.h"

#include <cstdlib>
#include <cstring>
#include <io.h>
#include <windows.h>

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
    // The file to open: the argument's directory part and the entry's name.
    char path[2 * MAX_PATH];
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

bool dir_search_first(const char *pattern, dir_search **search, char *name, size_t name_size,
                      uint64_t *size)
{
    *search = nullptr;
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern, &found);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    size_t dir_len = directory_part_length(pattern);
    size_t name_len = strlen(found.cFileName);
    dir_search *s = static_cast<dir_search *>(malloc(sizeof *s));
    if (s == nullptr || dir_len + name_len + 1 > sizeof s->path || name_len + 1 > name_size) {
        free(s);
        FindClose(handle);
        return false;
    }
    memcpy(s->path, pattern, dir_len);
    memcpy(s->path + dir_len, found.cFileName, name_len + 1);
    memcpy(name, found.cFileName, name_len + 1);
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

static HANDLE handle_of(FILE *f)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

static bool identity_of_path(const char *path, BY_HANDLE_FILE_INFORMATION *info)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BOOL ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok != 0;
}

// The creation time, which one file keeps, tells apart files whose volume
// serial numbers coincide (Wine gives every Unix mount the same one).
static bool same_identity(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow &&
           a.ftCreationTime.dwLowDateTime == b.ftCreationTime.dwLowDateTime &&
           a.ftCreationTime.dwHighDateTime == b.ftCreationTime.dwHighDateTime;
}

FILE *open_found_file(const dir_search *search, const char *)
{
    // A directory does not open as a stream here.
    return fopen(search->path, "rb");
}

bool is_regular_file(FILE *f)
{
    return GetFileType(handle_of(f)) == FILE_TYPE_DISK;
}

size_t read_file_bytes(FILE *in, void *bytes, size_t count, bool *failed)
{
    size_t got = fread(bytes, 1, count, in);
    if (got < count && ferror(in))
        *failed = true;
    return got;
}

bool seek_file(FILE *in, uint64_t offset)
{
    return _fseeki64(in, static_cast<__int64>(offset), SEEK_SET) == 0;
}

FILE *open_output_file(const char *name)
{
    // Append mode creates the file and keeps what it holds; every write
    // goes to the end, which cut_file moves.
    return fopen(name, "ab");
}

bool cut_file(FILE *f, uint64_t length)
{
    if (fflush(f) != 0)
        return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(length);
    HANDLE h = handle_of(f);
    return SetFilePointerEx(h, position, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(h) != 0 &&
           _fseeki64(f, 0, SEEK_END) == 0;
}

// Volume serial number and file index name a file whatever path leads to
// it: "VESK.RAW", a short name, a hard link. Files that cannot be told
// apart count as one: the output is then left alone.
bool same_open_file(FILE *a, FILE *b)
{
    // A pipe or a device is never the output file, and has no identity to
    // ask for.
    if (!is_regular_file(a) || !is_regular_file(b))
        return false;
    BY_HANDLE_FILE_INFORMATION ia;
    BY_HANDLE_FILE_INFORMATION ib;
    if (GetFileInformationByHandle(handle_of(a), &ia) == 0 ||
        GetFileInformationByHandle(handle_of(b), &ib) == 0)
        return true;
    return same_identity(ia, ib);
}

bool found_file_is(const dir_search *search, const char *, const char *other)
{
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    return identity_of_path(search->path, &a) && identity_of_path(other, &b) && same_identity(a, b);
}

bool discard_file(FILE *f, uint64_t length)
{
    // What the stream holds goes out at its close, if it can, and is cut
    // off with the rest through a second descriptor.
    int fd = _dup(_fileno(f));
    fclose(f);
    if (fd < 0)
        return false;
    LARGE_INTEGER end;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(length);
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    bool cut = GetFileSizeEx(h, &end) != 0 &&
               (end.QuadPart <= position.QuadPart ||
                (SetFilePointerEx(h, position, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(h) != 0));
    _close(fd);
    return cut;
}
