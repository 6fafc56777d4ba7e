#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

/// Starts the program `binary` with `arguments`, as a user would start it, its standard output
/// and error going to the descriptor `output`, or to /dev/null when that is -1. Gives the
/// process, or -1 when it could not be started.
pid_t startProgram(const std::string& binary, const std::vector<std::string>& arguments, int output = -1);

/// Waits for `process` to end; gives its exit status, or -1 when a signal ended it.
int exitStatusOf(pid_t process);

} // namespace testing_support
