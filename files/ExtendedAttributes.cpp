#include "ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace files {

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

/// The bytes that `query(buffer, size)` gives, asking again while they grow in between.
template <typename Query> int readAll(Query query, std::string& bytes) {
    for (;;) {
        ssize_t size = query(nullptr, 0);
        if (size < 0)
            return errno;
        bytes.resize(static_cast<std::size_t>(size));
        ssize_t got = size == 0 ? 0 : query(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
}

} // namespace

int copyExtendedAttributes(int from, int to) {
    std::string names;
    int error = readAll([&](char* buffer, std::size_t size) { return flistxattr(from, buffer, size); }, names);
    if (error == ENOTSUP)
        return 0; // a file system without them: nothing to carry
    if (error != 0)
        return error;
    bool hasAccessList = false;
    for (std::size_t start = 0; start < names.size();) {
        const char* name = names.c_str() + start;
        start += std::strlen(name) + 1;
        hasAccessList = hasAccessList || std::strcmp(name, kAccessList) == 0;
        std::string value;
        error = readAll([&](char* buffer, std::size_t size) { return fgetxattr(from, name, buffer, size); }, value);
        if (error == ENODATA)
            continue; // removed meanwhile
        if (error != 0 || fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return error != 0 ? error : errno;
    }
    if (!hasAccessList && fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    return 0;
}

} // namespace files
