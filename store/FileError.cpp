/*
 * Words a stored errno value with the C library's strerror.
 */
#include "FileError.h"

#include <cstring>

namespace store {

std::string FileError::cause() const {
    return std::strerror(error);
}

} // namespace store
