#include "run_program.h"

#include <cstdio>
#include <windows.h>

#include "utf16.h"

// Quotes one argument the way the C runtime's start-up splits it again:
// backslashes are literal except before a quote, where they are doubled.
static std::wstring quote_argument(const std::wstring &arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(2 * backslashes + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

static HANDLE open_for_child(const std::string &path)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileW(utf16_of(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The handle a closed standard stream is started with.
static HANDLE closed_handle(run_request::closed_as kind)
{
    return kind == run_request::closed_as::null_handle ? nullptr : INVALID_HANDLE_VALUE;
}

// The command line goes over as UTF-16, as a user's shell hands it over:
// the program sees each argument's characters, whatever the code page.
int run_program(const run_request &request)
{
    std::wstring program = utf16_of(request.program);
    std::wstring command = quote_argument(program);
    for (const std::string &a : request.args)
        command += L" " + quote_argument(utf16_of(a));

    HANDLE out = open_for_child(request.out_file);
    HANDLE err = open_for_child(request.err_file);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                            OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    for (int fd : request.closed_descriptors) {
        HANDLE *standard = fd == 0 ? &si.hStdInput : fd == 1 ? &si.hStdOutput : &si.hStdError;
        *standard = closed_handle(request.closed_handles);
    }
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    // Under Wine the process is now and then not started at all, before any
    // of the program runs: that is asked once more, and said.
    BOOL started = FALSE;
    for (int attempt = 1; attempt <= 2 && !started; ++attempt) {
        started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 utf16_of(request.cwd).c_str(), &si, &pi);
        if (!started)
            fprintf(stderr, "run_program: the program was not started (error %lu)%s\n",
                    GetLastError(), attempt == 1 ? "; starting it once more" : "");
    }
    CloseHandle(out);
    CloseHandle(err);
    CloseHandle(in);
    if (!started)
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

// The build runs on Linux and hands over a Unix path; Wine shows the Unix
// root as drive Z:.
std::string native_program_path(const std::string &built_path)
{
    std::string path = built_path;
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}
