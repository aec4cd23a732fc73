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
#include <cstring>
#include <cwchar>
#include <windows.h>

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

// The system's own test of whether it takes a path for a device (NUL,
// AUX, COM1, and on some versions NUL.dat, aux.txt, COM1.*): nonzero when
// it does. It is the test the directory search itself makes.
extern "C" __declspec(dllimport) ULONG WINAPI RtlIsDosDeviceName_U(PCWSTR path);

struct dir_search {
    HANDLE handle;
    WIN32_FIND_DATAW found;
    // The file to open: the full path of its directory and its name.
    wchar_t *path;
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
    free(s);
}

step_result find_input(const wchar_t *pattern, input_entry *entry)
{
    entry->size = 0;
    entry->search = nullptr;
    // For a name the system takes for a device, the search lists an entry
    // it makes up (the device's name, 0 bytes), which is no file of the
    // directory: opened by its full path it would be a file of that name
    // beside the one typed. No file is found.
    if (RtlIsDosDeviceName_U(pattern) != 0)
        return step_failed;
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
    if (s->path == nullptr) {
        free_search(s);
        return step_no_memory;
    }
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
}

const wchar_t *found_name(const input_entry *entry) { return entry->search->found.cFileName; }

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

// A file's id names it whatever path leads to it: "VESK.RAW", a short
// name, a hard link. The 128-bit id (Windows 8 and later) is unique where
// the 64-bit index may not be (ReFS); elsewhere the index is the id, and
// the low 64 bits of the id are the index, so both calls give one identity
// for one file. Nothing that changes while the file is written goes into
// it: under Wine even the creation time is the time of the last change.
//
// The volume's serial number is left out, although the id is unique only
// on its volume: one file can show two serials (under Wine, a file that
// drives C: and Z: both reach has one serial on each), and a file taken for
// another there is a file emptied. So two files on two volumes with one id
// are taken for one file, and the input refused (code 11): a refusal where
// a conversion would have been safe, never a file lost.
//
// A file on a disk whose identity the system does not give stays
// unidentified; so do pipes and devices, but where the system gives them
// an identity too (Wine does).
//
// A disk itself (under Wine, a Unix block device, which Z: shows as a file)
// is a file on a disk that the system gives no file information for: it
// has no length to list, and cannot be cut.
static void describe(HANDLE h, file_info *info)
{
    info->kind = GetFileType(h) == FILE_TYPE_DISK ? file_disk : file_stream;
    info->regular = false;
    info->length = 0;
    info->identified = false;
    info->identity[0] = info->identity[1] = info->identity[2] = 0;
    BY_HANDLE_FILE_INFORMATION i;
    if (GetFileInformationByHandle(h, &i) != 0) {
        if (info->kind == file_disk) {
            info->regular = (i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
            info->length = (static_cast<uint64_t>(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
        }
        info->identified = true;
        info->identity[0] = (static_cast<uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow;
    }
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) != 0) {
        info->identified = true;
        memcpy(&info->identity[0], id.FileId.Identifier, sizeof info->identity[0]);
        memcpy(&info->identity[1], id.FileId.Identifier + sizeof info->identity[0],
               sizeof info->identity[1]);
    }
}

// What stands at `path`, asked with no access to its data, which neither
// sharing nor a directory refuses; links are followed. False when nothing
// can be opened there: `error` then says why.
static bool describe_path(const wchar_t *path, file_info *info, DWORD *error)
{
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    describe(h, info);
    CloseHandle(h);
    return true;
}

// The path the system gives for the folder at `path`, asked with no access
// to its data, which a folder always allows: where links and junctions
// lead, the same string for one folder however it is reached. In memory of
// its own; null when it cannot be had.
static wchar_t *final_path_of(const wchar_t *path)
{
    HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    wchar_t *final = nullptr;
    DWORD length = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
    if (length > 0)
        final = static_cast<wchar_t *>(malloc(length * sizeof(wchar_t)));
    if (final != nullptr &&
        GetFinalPathNameByHandleW(h, final, length, FILE_NAME_NORMALIZED) >= length) {
        free(final);
        final = nullptr;
    }
    CloseHandle(h);
    return final;
}

// True when the two paths lead to one folder. Their final paths are
// compared, not their ids: the root of every NTFS volume has one id, and
// under Wine every Unix file system mounted inside Z: shows one volume
// serial number. A folder that two paths reach without a link (two drive
// letters under Wine, a Unix bind mount) is taken for two: there the files
// in it are told apart by their identities instead (found_entry_is).
static bool one_directory(const wchar_t *a, const wchar_t *b)
{
    wchar_t *final_a = final_path_of(a);
    wchar_t *final_b = final_path_of(b);
    bool one = final_a != nullptr && final_b != nullptr && wcscmp(final_a, final_b) == 0;
    free(final_a);
    free(final_b);
    return one;
}

// True when the entry's directory is the current one.
static bool found_here(const dir_search *s)
{
    // The directory's path without the separator, but for a drive's root.
    const wchar_t *last = wcsrchr(s->path, L'\\');
    if (last == nullptr)
        return false;
    size_t length = static_cast<size_t>(last - s->path);
    if (length > 0 && s->path[length - 1] == L':')
        ++length;
    wchar_t *dir = static_cast<wchar_t *>(malloc((length + 1) * sizeof(wchar_t)));
    if (dir == nullptr)
        return false;
    wmemcpy(dir, s->path, length);
    dir[length] = L'\0';
    bool here = one_directory(dir, L".");
    free(dir);
    return here;
}

// Two ways, neither of which opens what the entry is before it is known
// that it may be `other`:
// - By name: the current directory's own search finds `other` under the
//   name the entry has (so letter case and short names are the file
//   system's), and the entry's directory is the current one.
// - By identity: where the two listings agree (size, whether it is a
//   folder, time of the last write and of the creation; links are listed
//   as what they lead to), both are opened with no access to their data
//   and their identities compared. A device or a pipe has an identity only
//   where the system gives one (under Wine it does; Windows itself gives
//   none for its devices, and finds no file by a device's name). A file
//   changed since it was listed is not refused here; the files, once open,
//   are compared all the same (open_files).
// - Opening a pipe, even with no access to its data, takes the place of the
//   reader its writer is waiting for, and closing it drops what the writer
//   wrote. Under Wine a Unix FIFO is listed as a file of 0 bytes, and
//   nothing in a listing tells it from one: two entries, not folders, that
//   both list 0 bytes and agree otherwise are taken for one, and neither is
//   opened.
//   That refuses an empty file that happens to list as an empty "vesk.raw"
//   does (code 11), which loses nothing: both are empty as far as can be
//   told.
bool found_entry_is(const input_entry *entry, const char *other)
{
    wchar_t *other_path = wide_name(other);
    if (other_path == nullptr)
        return false;
    const dir_search *s = entry->search;
    WIN32_FIND_DATAW listed;
    HANDLE h = FindFirstFileW(other_path, &listed);
    bool same = false;
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        const WIN32_FIND_DATAW &found = s->found;
        if (wcscmp(listed.cFileName, found.cFileName) == 0 && found_here(s)) {
            same = true;
        } else if (listed.nFileSizeHigh == found.nFileSizeHigh &&
                   listed.nFileSizeLow == found.nFileSizeLow &&
                   ((listed.dwFileAttributes ^ found.dwFileAttributes) &
                    FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                   CompareFileTime(&listed.ftLastWriteTime, &found.ftLastWriteTime) == 0 &&
                   CompareFileTime(&listed.ftCreationTime, &found.ftCreationTime) == 0) {
            bool both_empty = listed.nFileSizeHigh == 0 && listed.nFileSizeLow == 0 &&
                              (listed.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
            file_info a;
            file_info b;
            DWORD error = 0;
            same = both_empty || (describe_path(s->path, &a, &error) &&
                                  describe_path(other_path, &b, &error) && same_identity(&a, &b));
        }
    }
    free(other_path);
    return same;
}

step_result open_input(const input_entry *entry, os_file *in, file_info *info)
{
    // Shared with readers and writers, as the runtime's own opening shares
    // it. A directory does not open without FILE_FLAG_BACKUP_SEMANTICS.
    const wchar_t *path = entry->search->path;
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // What stands at the path now, for the caller to tell it from the
        // output: a path that leads to no file has none at its end; where
        // even that cannot be asked, any file may stand there.
        DWORD open_error = GetLastError();
        DWORD error = 0;
        if (!describe_path(path, info, &error)) {
            bool nowhere = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                           error == ERROR_INVALID_NAME || error == ERROR_CANT_RESOLVE_FILENAME;
            *info = file_info();
            info->kind = nowhere ? file_absent : file_unknown;
        }
        return failed_for(open_error);
    }
    describe(h, info);
    *in = h;
    return step_done;
}

size_t read_file(os_file in, void *bytes, size_t count, bool *failed)
{
    // A pipe hands over what it holds now. A pipe whose writer has closed
    // its end reports a broken pipe: that is the end of the input.
    DWORD want = count < 0x40000000 ? static_cast<DWORD>(count) : 0x40000000;
    DWORD got = 0;
    if (ReadFile(in, bytes, want, &got, nullptr) != 0)
        return got;
    if (GetLastError() != ERROR_BROKEN_PIPE)
        *failed = true;
    return 0;
}

step_result open_output_file(const char *name, os_file *out, file_info *info)
{
    // Created when missing, kept as it is when not, shared as the runtime's
    // own opening shares it; written from its start.
    wchar_t *path = wide_name(name);
    if (path == nullptr)
        return step_no_memory;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    free(path);
    if (h == INVALID_HANDLE_VALUE)
        return failed_for(error);
    describe(h, info);
    *out = h;
    return step_done;
}

size_t write_file(os_file out, const void *bytes, size_t count, bool *failed)
{
    // What the system reports written counts even when the write failed:
    // a disk that fills up takes part of a write before it refuses.
    DWORD want = count < 0x40000000 ? static_cast<DWORD>(count) : 0x40000000;
    DWORD wrote = 0;
    if (WriteFile(out, bytes, want, &wrote, nullptr) == 0)
        *failed = true;
    return wrote;
}

// How far a file goes, as a read or its size tells it.
enum file_end {
    end_there,    // it ends at the length asked
    end_beyond,   // it holds a byte there, or is listed longer or shorter
    end_unknown,  // nothing could be asked
};

// Whether the file under `f` ends at `length`, asked by a read of one byte
// there: its size, as the system lists it, may lag behind what it holds
// (a FUSE, NFS or sshfs cache). The program's own handle may only write,
// so the read goes through a handle of its own on the same file, which
// asks to read it; where that is refused, nothing can be told.
static file_end end_of(HANDLE f, uint64_t length)
{
    HANDLE r =
        ReOpenFile(f, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (r == INVALID_HANDLE_VALUE)
        return end_unknown;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(length);
    at.OffsetHigh = static_cast<DWORD>(length >> 32);
    unsigned char one;
    DWORD got = 0;
    file_end end = end_unknown;
    if (ReadFile(r, &one, 1, &got, &at) != 0)
        end = got == 0 ? end_there : end_beyond;
    else if (GetLastError() == ERROR_HANDLE_EOF)
        end = end_there;
    CloseHandle(r);
    return end;
}

// Whether the file under `f` ends at `length`, as its size asked of the
// open handle tells: where no read can be made (another program holds the
// file open and shares it with no reader; a file system that lets it be
// written but not read), a cut is still checked, if only by the size.
static file_end size_end_of(HANDLE f, uint64_t length)
{
    LARGE_INTEGER size;
    if (GetFileSizeEx(f, &size) == 0)
        return end_unknown;
    return static_cast<uint64_t>(size.QuadPart) == length ? end_there : end_beyond;
}

// A file that already ends at `length` is not cut: the system makes a cut
// to the length a file has, or past it, by writing a byte at the new end
// and cutting back (Wine does), and where the file system refuses the cut
// back, that byte stays, half a pixel, and the cut is still reported done.
// So a cut counts only once a read finds the file's end at `length`, or,
// where no read can be made, once the file's size is `length`; where
// neither can be asked, a cut the system reports done counts. A failed cut
// tells no reason (under Wine, an interrupted write inside it fails it, and
// is not asked again): it is asked again, up to cut_tries times in all,
// whatever the error.
enum { cut_tries = 1000 };

bool cut_file(os_file f, uint64_t length)
{
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(length);
    file_end end = end_of(f, length);
    bool by_read = end != end_unknown;
    for (int tries = 0; end != end_there && tries < cut_tries; ++tries) {
        if (SetFilePointerEx(f, position, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(f) != 0) {
            end = by_read ? end_of(f, length) : size_end_of(f, length);
            if (end == end_unknown)
                return true;
        }
    }
    return end == end_there;
}

bool close_file(os_file f) { return CloseHandle(f) != 0; }
