// Runs the built program as a subprocess, the way a user's shell would.
#ifndef DROMLISH_TESTS_RUN_PROGRAM_H
#define DROMLISH_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

struct run_request {
    std::string program;                // path of the executable
    std::vector<std::string> launcher;  // runs the program when this host cannot (an emulator)
    // Arguments after the program's name: bytes on POSIX; on Windows UTF-8
    // (utf16.h), handed over as UTF-16.
    std::vector<std::string> args;
    std::string cwd;              // working directory of the run
    std::string out_file;         // standard output goes here
    std::string err_file;         // standard error goes here
    size_t memory_limit = 0;      // address-space cap in bytes, 0 for none (POSIX only)
    size_t file_size_limit = 0;   // largest file it may write, 0 for no limit (POSIX only)
    size_t open_files_limit = 0;  // most descriptors it may hold, 0 for no limit (POSIX only)
    std::vector<std::string> environment;  // NAME=value to add to its environment (POSIX only)
    // Standard input: the null device, or (POSIX only) a pipe that another
    // process feeds with these bytes, a few at a time, then closes.
    bool stdin_from_pipe = false;
    std::string stdin_bytes;
    // Standard output into a pipe whose reader has already gone (POSIX only).
    bool stdout_reader_gone = false;
    // Descriptors the program starts without: 0, 1 or 2. On Windows the
    // standard handles it gets in their place are `closed_handles`: null, as
    // a process without a console has them, or INVALID_HANDLE_VALUE.
    std::vector<int> closed_descriptors;
    enum class closed_as { null_handle, invalid_handle } closed_handles = closed_as::null_handle;
};

// Returns the exit status, or -1 when the program could not be started or
// did not exit normally (a signal ended it).
int run_program(const run_request &request);

// The program's path as this platform's process creation wants it.
std::string native_program_path(const std::string &built_path);

#endif
