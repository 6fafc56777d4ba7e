// What the command line says in English of the facts of files.

#include "FileError.h"

#include <cstring>

namespace files {

std::string FileError::cause() const {
    if (error == kFileSwapped)
        return "it was replaced by another file or a link while it was read";
    return std::strerror(error);
}

} // namespace files
