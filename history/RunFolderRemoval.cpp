#include "RunFolderRemoval.h"

#include "files/FileHandle.h"
#include "files/FolderEntries.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace history {

namespace {

/// Below this many files one thread removes them: starting threads would cost more.
constexpr std::size_t kFilesForThreads = 1024;
constexpr unsigned kMostThreads = 8;

struct FileInFolder {
    ino_t inode;
    std::string name;
};

/// The files (not the folders) in the folder open as `folderFd`, in the order of their inodes.
std::vector<FileInFolder> filesByInode(int folderFd) {
    std::vector<FileInFolder> files;
    files::eachEntryOf(folderFd, [&files](const dirent& entry) {
        if (entry.d_type != DT_DIR)
            files.push_back({entry.d_ino, entry.d_name});
    });
    std::sort(files.begin(), files.end(),
              [](const FileInFolder& a, const FileInFolder& b) { return a.inode < b.inode; });
    return files;
}

} // namespace

void removeRunFolder(const std::string& folder) {
    files::FileHandle folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folderFd.isOpen()) {
        const std::vector<FileInFolder> files = filesByInode(folderFd.fd());
        std::atomic<std::size_t> next = 0;
        auto removeFiles = [&] {
            for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();)
                unlinkat(folderFd.fd(), files[i].name.c_str(), 0);
        };
        const unsigned threads =
            files.size() < kFilesForThreads ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
        std::vector<std::jthread> helping;
        try {
            for (unsigned i = 1; i < threads; ++i)
                helping.emplace_back(removeFiles);
        } catch (const std::system_error&) {
            // No thread to spare: this one removes what the others do not.
        }
        removeFiles();
    }
    // What is left: the folders within (a run keeps none), and the folder itself.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace history
