#include "run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int run_program(const run_request &request)
{
    std::vector<char *> argv;
    for (const std::string &l : request.launcher)
        argv.push_back(const_cast<char *>(l.c_str()));
    argv.push_back(const_cast<char *>(request.program.c_str()));
    for (const std::string &a : request.args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int out = open(request.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(request.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(request.cwd.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (request.memory_limit != 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = request.memory_limit;
            setrlimit(RLIMIT_AS, &limit);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string native_program_path(const std::string &built_path)
{
    return built_path;
}
