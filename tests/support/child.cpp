/*
 * Forks, sends the child's stdout and stderr into files in a temporary directory, runs the body
 * there, then collects its status and both outputs once it exits.
 */
#include "child.h"

#include "temp_dir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

ChildResult runInChild(const std::function<int()>& body) {
    TempDir dir;
    const std::string outPath = dir / "out", errPath = dir / "err";
    // Flushed before the fork so that buffered output is not written twice, once by each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    ChildResult result;
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid)
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace testing_support
