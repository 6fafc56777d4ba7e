#pragma once

#include <string>

namespace store {

/// A file operation that failed: the file concerned and the system's error number.
struct FileError {
    std::string path;
    int error = 0;

    /// The system's description of the error, in English.
    std::string cause() const;
};

/// The cause of a failed file operation in plain Japanese, for the windows.
std::string describeErrorInJapanese(int error);

} // namespace store
