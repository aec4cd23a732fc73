/*
 * Starts a program in a forked child and turns its wait status into a plain result. The parent
 * builds the argument list and pipes first, then the child arranges its streams, directory, limits
 * and environment before exec. When standard input is a pipe, a second child writes the bytes
 * while the parent waits. Each process must drop the pipe ends it does not use, since end of file
 * and a missing reader show only once the last copy is closed.
 */
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Writes the bytes in pieces of uneven length, so that the reader's reads
// end in the middle of pixels.
static void feed(int fd, const std::string &bytes)
{
    static const size_t lengths[] = {1, 2, 4, 5, 7, 4096, 65537};
    size_t done = 0;
    for (size_t i = 0; done < bytes.size(); ++i) {
        size_t n = lengths[i % (sizeof lengths / sizeof lengths[0])];
        if (n > bytes.size() - done)
            n = bytes.size() - done;
        ssize_t wrote = write(fd, bytes.data() + done, n);
        if (wrote <= 0)
            return;
        // A write may take fewer bytes than asked, so progress follows its result, while the next
        // length is used either way.
        done += static_cast<size_t>(wrote);
    }
}

// The child's wait status; a status of a signal (-1 is none) when there is
// no child to wait for.
static int wait_for(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again. SIGKILL as a raw status fails
    // WIFEXITED, so run_program gives -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return SIGKILL;
    return status;
}

int run_program(const run_request &request)
{
    // The pointers lead into the request's strings, which must stay unchanged until exec. With a
    // launcher, argv[0] is the launcher and the program becomes its argument.
    std::vector<char *> argv;
    for (const std::string &l : request.launcher)
        argv.push_back(const_cast<char *>(l.c_str()));
    argv.push_back(const_cast<char *>(request.program.c_str()));
    for (const std::string &a : request.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    if (request.stdin_from_pipe && pipe(in_pipe) != 0)
        return -1;
    if (request.stdout_reader_gone) {
        if (pipe(out_pipe) != 0)
            return -1;
        // Closed before the fork, so that no process holds a read end and the program's first
        // write meets a broken pipe.
        close(out_pipe[0]);
    }

    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Opened before chdir, so relative output paths start from the caller's directory, not
        // from request.cwd.
        int out = request.stdout_reader_gone
                      ? out_pipe[1]
                      : open(request.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(request.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = request.stdin_from_pipe ? in_pipe[0] : open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(request.cwd.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Nothing but the standard streams passes on: not the pipes, and not
        // what the test runner left open.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        // Comes after the dup2 calls, which would otherwise fill 0, 1 and 2 again.
        for (int fd : request.closed_descriptors)
            close(fd);
        // The limits are set in the child, so the test runner keeps its own.
        if (request.memory_limit != 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = request.memory_limit;
            setrlimit(RLIMIT_AS, &limit);
        }
        if (request.file_size_limit != 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = request.file_size_limit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (request.open_files_limit != 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = request.open_files_limit;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (const std::string &variable : request.environment)
            putenv(const_cast<char *>(variable.c_str()));
        execvp(argv[0], argv.data());
        // _exit leaves out the exit handlers and buffered output copied from the test runner.
        _exit(127);
    }
    if (request.stdout_reader_gone)
        close(out_pipe[1]);
    pid_t feeder = -1;
    if (request.stdin_from_pipe) {
        close(in_pipe[0]);
        feeder = fork();
        if (feeder == 0) {
            feed(in_pipe[1], request.stdin_bytes);
            _exit(0);
        }
        // While the parent held this end, the program would never see end of file, and the parent
        // would wait for it forever.
        close(in_pipe[1]);
    }
    int status = wait_for(pid);
    // If the program ends without reading everything, the feeder's next write fails for want of a
    // reader, so this wait ends too.
    if (feeder > 0)
        wait_for(feeder);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string native_program_path(const std::string &built_path) { return built_path; }
