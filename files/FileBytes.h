#pragma once

#include "FileError.h"

#include <string>
#include <string_view>
#include <variant>

namespace files {

/// The whole content of an open file, to look at without holding it twice: a small file is
/// read into memory, a large one mapped, so that even a page of gigabytes costs little more
/// than its own pages in the system's cache.
class FileBytes {
public:
    /// Reads what the file open as `fd` holds from its beginning; `path` names it in reports.
    static std::variant<FileBytes, FileError> of(int fd, const std::string& path);

    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&&) = delete;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    std::string_view bytes() const { return view_; }

private:
    FileBytes() = default;

    std::string read_;
    void* mapping_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::string_view view_;
};

} // namespace files
