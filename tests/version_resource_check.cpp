// Reads a Windows program's resources through the calls that Explorer's
// Properties and Get-Item use: its version (GetFileVersionInfoW) and its
// manifest. Arguments: the program, the version (1.2.3), the description.
// Exits 0 when every value is as expected, 1 with each difference shown.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "run_program.h"
#include "utf16.h"

// Shared by every check below: expect adds to it, and main goes on after a failed check and takes
// the exit code from the total.
static int failures = 0;

// A failed check prints its name and is counted but doesn't stop the run, so one run shows several
// differences. Code that depends on a checked value needs its own test afterwards.
static void expect(bool ok, const char *what)
{
    if (!ok) {
        std::printf("wrong: %s\n", what);
        ++failures;
    }
}

// Looks up one named string in the version block. A key that is absent or has no text gives an
// empty string, so a comparison with a non-empty value fails instead of reading through null. The
// value points into info, and the return copies it out.
static std::wstring string_value(const std::vector<char> &info, const wchar_t *key)
{
    // Only this one language and code page block is searched; a string stored under another counts
    // as absent.
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0)
        return L"";
    return static_cast<const wchar_t *>(value);
}

int main(int argc, char **argv)
{
    // Wrong usage exits with 2, apart from the 1 that reports differences.
    if (argc != 4) {
        std::printf("usage: version_resource_check program version description\n");
        return 2;
    }
    // A built path such as /b/x.exe becomes Z:\b\x.exe before the Windows calls see it.
    std::wstring program = utf16_of(native_program_path(argv[1]));
    std::wstring version = utf16_of(argv[2]);
    // Parts the argument leaves out stay 0, so 1.2.3 is compared as 1.2.3.0.
    unsigned parts[4] = {0, 0, 0, 0};
    std::sscanf(argv[2], "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);

    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    expect(size != 0, "no version resource");
    if (size != 0) {
        std::vector<char> info(size);
        expect(GetFileVersionInfoW(program.c_str(), 0, size, info.data()) != 0,
               "version resource unreadable");
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        expect(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) &&
                   fixed != nullptr,
               "no fixed version");
        if (fixed != nullptr) {
            // Two 16-bit parts share each word: 1.2.3 gives ms 0x00010002 and ls 0x00030000.
            DWORD ms = (parts[0] << 16) | parts[1];
            DWORD ls = (parts[2] << 16) | parts[3];
            expect(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == ls, "file version");
            expect(fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == ls,
                   "product version");
            expect(fixed->dwFileType == VFT_APP, "file type");
        }
        expect(string_value(info, L"FileVersion") == version, "FileVersion");
        expect(string_value(info, L"ProductVersion") == version, "ProductVersion");
        expect(string_value(info, L"ProductName") == L"dromlish", "ProductName");
        expect(string_value(info, L"FileDescription") == utf16_of(argv[3]), "FileDescription");
        expect(string_value(info, L"LegalCopyright").find(L"MIT License") != std::wstring::npos,
               "LegalCopyright");
        expect(string_value(info, L"OriginalFilename") == L"dromlish.exe", "OriginalFilename");
    }

    // The manifest that the loader reads at the start of the process.
    HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    expect(image != nullptr, "program not loadable as data");
    // Type 24 is the manifest resource, and 1 the number an executable's own manifest has. If the
    // image didn't load, found is null too and a second failure is counted.
    HRSRC found = image != nullptr ? FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))
                                   : nullptr;
    expect(found != nullptr, "no manifest");
    if (found != nullptr) {
        HGLOBAL loaded = LoadResource(image, found);
        const char *text = static_cast<const char *>(LockResource(loaded));
        // Resource data has no closing zero, so its length comes from SizeofResource.
        std::string manifest(text, SizeofResource(image, found));
        // The text is searched literally, prefix included: the same setting under another
        // namespace prefix or with spaces inside would fail.
        expect(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>") != std::string::npos,
               "manifest not long-path aware");
        expect(manifest.find("level=\"asInvoker\"") != std::string::npos,
               "manifest without its execution level");
    }
    if (failures == 0)
        std::printf("version %s, manifest long-path aware\n", argv[2]);
    return failures == 0 ? 0 : 1;
}
