#pragma once

#include <string>

namespace files {

/// Not an error number of the system: the file's name came to refer to another file (a link put
/// in its place, say) between its reading and its replacement, so the file was left alone.
inline constexpr int kFileSwapped = -1;

/// A file operation that failed: the file concerned and the system's error number.
struct FileError {
    std::string path;
    int error = 0; ///< the system's error number, or kFileSwapped

    /// The system's description of the error, in English.
    std::string cause() const;
};

} // namespace files
