/*
 * Starts a binary with both output streams sent to a given descriptor or to /dev/null, and later
 * waits for it and turns its end into a number.
 */
#include "ProgramProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testing_support {

pid_t startProgram(const std::string& binary, const std::vector<std::string>& arguments, int output) {
    // The pointers borrow from `binary` and `arguments`, which outlive the spawn; the list must
    // end with a null.
    std::vector<char*> words{const_cast<char*>(binary.c_str())};
    for (const std::string& argument : arguments)
        words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int stream : {1, 2}) {
        if (output < 0)
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, output, stream);
    }
    pid_t process = 0;
    // posix_spawn returns the error number itself, so 0 means started.
    int failed = posix_spawn(&process, binary.c_str(), &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? process : -1;
}

int exitStatusOf(pid_t process) {
    int status = 0;
    waitpid(process, &status, 0);
    // A process ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_support
