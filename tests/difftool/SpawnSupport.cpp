/*
 * Runs a child process to its end and returns its exit code with what it wrote. The file actions
 * redirect the child's streams to files, the parent waits, and only then reads both files, while
 * the temporary folder still exists.
 */
#include "tests/difftool/SpawnSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/TempDir.h"

extern char** environ;

namespace qst::test {

SpawnResult Spawn(const std::vector<std::string>& argv, const std::string& folder) {
    SpawnResult result;
    // Files rather than pipes: nothing can block however much either stream holds.
    TempDir streams;
    const std::string outPath = streams / "out";
    const std::string errPath = streams / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers borrow argv's strings, which outlive the call; the cast only meets the
        // char* signature of posix_spawnp.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR waits again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exitCode -1, but its output is still read below.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace qst::test
