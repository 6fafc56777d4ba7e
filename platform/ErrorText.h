#pragma once

#include <QString>

namespace platform {

/// The cause of a failed file operation, in plain Japanese, from the system's error number.
QString describeError(int error);

} // namespace platform
