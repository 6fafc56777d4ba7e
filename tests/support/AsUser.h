#pragma once

#include <functional>
#include <string>

namespace testing_support {

/// The user that tests run a step as when root's power to ignore permissions would hide a fault.
inline constexpr unsigned kNobody = 65534;

/// Gives `path` and everything below it to the ordinary user, so that a step run as that user
/// can use it.
void giveToNobody(const std::string& path);

/// Turns this process into the ordinary user for good; false when it cannot.
bool becomeNobody();

/// Runs `step` in a child process as the ordinary user and gives its result (-1 when the child
/// did not finish normally). Tests run as root, which ignores permission bits.
int runAsNobody(const std::function<int()>& step);

/// Whether the tests run as root (and so can drop to an ordinary user).
bool runningAsRoot();

} // namespace testing_support
