// The platform interface on Windows.
//
// Names are UTF-16 from end to end: the argument comes from the wide
// command line (wmain), the lookup is the platform's own directory search,
// FindFirstFileW with the argument unchanged, and files are opened by their
// UTF-16 names (CreateFileW). These are the services the ANSI calls end in;
// only a name the ANSI code page lacks fares differently: it is found and
// opened as itself instead of as the '?' the code page makes of it, which
// the search would take for a wildcard. Letter case, short names and the
// order of matches are the file system's. The first entry is used and the
// search stays open until the end of the run.
//
// No path is held in a buffer of fixed size: a path past 260 characters
// goes to the system whole, which takes it in the \\?\ form, and in any
// form where long paths are enabled (the program's manifest declares it
// ready for them).
#include "platform.h"

#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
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
    // A standard stream the process was started without (no handle, or a
    // null one) keeps its descriptor in the runtime, which counts 0, 1 and
    // 2 as open whatever their handles: no file of ours takes one of their
    // numbers, and a message for a missing stream goes nowhere. There is no
    // signal for a closed pipe or a file-size limit.
    return true;
}

struct dir_search {
    HANDLE handle;
    WIN32_FIND_DATAW found;
    // The file to open: the full path of its directory and its name.
    wchar_t *path;
    // The entry's name in UTF-8, for input_entry.
    char *name;
};

static step_result failed_for(DWORD error)
{
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? step_no_memory
                                                                          : step_failed;
}

// The length of the argument's directory part: up to and including the
// last '\\', '/' or a drive's ':'.
static size_t directory_part_length(const wchar_t *pattern)
{
    size_t length = 0;
    for (size_t i = 0; pattern[i] != L'\0'; ++i)
        if (pattern[i] == L'\\' || pattern[i] == L'/' || pattern[i] == L':')
            length = i + 1;
    return length;
}

// The full path of `path`, in memory of its own; null when that fails.
static wchar_t *full_path_of(const wchar_t *path)
{
    DWORD length = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (length == 0)
        return nullptr;
    wchar_t *full = static_cast<wchar_t *>(malloc(length * sizeof(wchar_t)));
    if (full != nullptr && GetFullPathNameW(path, length, full, nullptr) == 0) {
        free(full);
        full = nullptr;
    }
    return full;
}

static bool is_dot_name(const wchar_t *name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// The path that opens the entry the search listed, and nothing else: the
// full path of the directory it was listed in, in the \\?\ form that the
// system takes as it stands, and the listed name. So a listed "NUL.dat" or
// "AUX.dat" is that file, not a device, and a name with a trailing dot is
// itself. An argument that ends in "." or ".." names the directory the
// search then lists: its full path is the path. Null when memory runs out
// or the path cannot be made (no such file is then opened).
static wchar_t *path_of_found(const wchar_t *pattern, size_t dir_len, const wchar_t *name)
{
    wchar_t *dir = nullptr;
    if (is_dot_name(pattern + dir_len)) {
        dir = full_path_of(pattern);
        name = L"";
    } else {
        wchar_t *part = static_cast<wchar_t *>(malloc((dir_len + 2) * sizeof(wchar_t)));
        if (part == nullptr)
            return nullptr;
        wmemcpy(part, pattern, dir_len);
        part[dir_len] = L'\0';
        if (dir_len == 0)
            wcscpy(part, L".");
        dir = full_path_of(part);
        free(part);
    }
    if (dir == nullptr)
        return nullptr;
    // C:\dir, \\server\share\dir, or already \\?\... or \\.\...
    const wchar_t *prefix = L"\\\\?\\";
    const wchar_t *rest = dir;
    if (wcsncmp(dir, L"\\\\?\\", 4) == 0 || wcsncmp(dir, L"\\\\.\\", 4) == 0) {
        prefix = L"";
    } else if (wcsncmp(dir, L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";
        rest = dir + 2;
    }
    size_t rest_len = wcslen(rest);
    bool separator = *name != L'\0' && rest_len > 0 && rest[rest_len - 1] != L'\\';
    size_t length = wcslen(prefix) + rest_len + (separator ? 1 : 0) + wcslen(name) + 1;
    wchar_t *path = static_cast<wchar_t *>(malloc(length * sizeof(wchar_t)));
    if (path != nullptr) {
        wcscpy(path, prefix);
        wcscat(path, rest);
        if (separator)
            wcscat(path, L"\\");
        wcscat(path, name);
    }
    free(dir);
    return path;
}

static void free_search(dir_search *s)
{
    FindClose(s->handle);
    free(s->path);
    free(s->name);
    free(s);
}

step_result find_input(const wchar_t *pattern, input_entry *entry)
{
    entry->name = "";
    entry->size = 0;
    entry->search = nullptr;
    dir_search *s = static_cast<dir_search *>(malloc(sizeof *s));
    if (s == nullptr)
        return step_no_memory;
    s->handle = FindFirstFileW(pattern, &s->found);
    if (s->handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        free(s);
        return failed_for(error);
    }
    s->path = path_of_found(pattern, directory_part_length(pattern), s->found.cFileName);
    // A surrogate that stands alone shows as U+FFFD here; the path keeps it.
    int name_bytes = WideCharToMultiByte(CP_UTF8, 0, s->found.cFileName, -1, nullptr, 0, nullptr,
                                         nullptr);
    s->name = name_bytes > 0 ? static_cast<char *>(malloc(static_cast<size_t>(name_bytes)))
                             : nullptr;
    if (s->path == nullptr || s->name == nullptr) {
        free_search(s);
        return step_no_memory;
    }
    WideCharToMultiByte(CP_UTF8, 0, s->found.cFileName, -1, s->name, name_bytes, nullptr,
                        nullptr);
    entry->name = s->name;
    entry->size = (static_cast<uint64_t>(s->found.nFileSizeHigh) << 32) | s->found.nFileSizeLow;
    entry->search = s;
    return step_done;
}

void end_search(input_entry *entry)
{
    if (entry->search == nullptr)
        return;
    free_search(entry->search);
    entry->search = nullptr;
    entry->name = "";
}

// The UTF-16 of a name the program itself holds in UTF-8 ("vesk.raw"), in
// memory of its own to free; null when memory runs out.
static wchar_t *wide_name(const char *name)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    wchar_t *wide = static_cast<wchar_t *>(malloc(static_cast<size_t>(length) * sizeof(wchar_t)));
    if (wide != nullptr)
        MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, length);
    return wide;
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

static bool identity_of_path(const wchar_t *path, file_info *info)
{
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    describe(h, info);
    CloseHandle(h);
    return info->identified;
}

bool found_file_is(const input_entry *entry, const char *other)
{
    wchar_t *other_path = wide_name(other);
    if (other_path == nullptr)
        return false;
    file_info a;
    file_info b;
    bool same = identity_of_path(entry->search->path, &a) && identity_of_path(other_path, &b) &&
                same_file(&a, &b);
    free(other_path);
    return same;
}

// A stream on the file that CreateFileW opened as `h` (or failed to open),
// with the runtime's descriptor `flags` and stream `mode`.
static step_result open_stream(HANDLE h, int flags, const char *mode, FILE **stream,
                               file_info *info)
{
    *stream = nullptr;
    if (h == INVALID_HANDLE_VALUE)
        return failed_for(GetLastError());
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        CloseHandle(h);
        return step_no_memory;
    }
    FILE *f = _fdopen(fd, mode);
    if (f == nullptr) {
        _close(fd);
        return step_no_memory;
    }
    describe(h, info);
    *stream = f;
    return step_done;
}

step_result open_input(const input_entry *entry, FILE **in, file_info *info)
{
    // Shared with readers and writers, as the runtime's own opening shares
    // it. A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE h = CreateFileW(entry->search->path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return open_stream(h, _O_RDONLY | _O_BINARY, "rb", in, info);
}

size_t read_input_bytes(FILE *in, void *bytes, size_t count, bool *failed)
{
    // One ReadFile, past the stream's buffer, which is never used for
    // reading: a pipe hands over what it holds now. A pipe whose writer
    // has closed its end reports a broken pipe: that is the end of the
    // input.
    DWORD want = count < 0x40000000 ? static_cast<DWORD>(count) : 0x40000000;
    DWORD got = 0;
    if (ReadFile(handle_of(in), bytes, want, &got, nullptr) != 0)
        return got;
    if (GetLastError() != ERROR_BROKEN_PIPE)
        *failed = true;
    return 0;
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
    // Created when missing, kept as it is when not, shared as the runtime's
    // own opening shares it. Append mode: every write goes to the end,
    // which cut_file moves.
    *out = nullptr;
    wchar_t *path = wide_name(name);
    if (path == nullptr)
        return step_no_memory;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    step_result opened = open_stream(h, _O_WRONLY | _O_APPEND | _O_BINARY, "ab", out, info);
    free(path);
    return opened;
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
    // The null device takes the file's place under the stream's descriptor
    // (which closes the file), so that what the stream still holds goes
    // nowhere at its close. The runtime is never handed a closed descriptor:
    // a write to one is an invalid parameter to it, which newer runtimes
    // end the process for. Without the null device the descriptor is
    // closed all the same, and the close's write fails.
    int fd = _fileno(f);
    HANDLE null_device = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    int null_fd = -1;
    if (null_device != INVALID_HANDLE_VALUE) {
        null_fd = _open_osfhandle(reinterpret_cast<intptr_t>(null_device), _O_WRONLY | _O_BINARY);
        if (null_fd < 0)
            CloseHandle(null_device);
    }
    if (null_fd < 0 || _dup2(null_fd, fd) != 0)
        _close(fd);
    if (null_fd >= 0)
        _close(null_fd);
    fclose(f);
}
