/*
 * Lets tests started as root run single steps as user 65534: files are handed over to that user,
 * and a forked child gives up root for good before it runs the step, leaving the parent's rights
 * untouched.
 */
#include "AsUser.h"

#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

void giveToNobody(const std::string& path) {
    (void)!lchown(path.c_str(), kNobody, kNobody);
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        (void)!lchown(it->path().c_str(), kNobody, kNobody);
}

bool becomeNobody() {
    // The user id goes last, since without root the process could no longer change its groups.
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

int runAsNobody(const std::function<int()>& step) {
    pid_t child = fork();
    if (child == 0) {
        if (!becomeNobody())
            _exit(125);
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(step());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool runningAsRoot() {
    return geteuid() == 0;
}

} // namespace testing_support
