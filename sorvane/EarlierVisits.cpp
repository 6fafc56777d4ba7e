#include "EarlierVisits.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace sorvane {

namespace {

/// A page's folder and name, as parts of its path.
std::pair<std::string_view, std::string_view> folderAndName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {".", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

} // namespace

std::vector<std::size_t> earlierVisits(const collect::PathList& pages) {
    // A folder is known by its device and inode, so that two ways to it (a row through a link,
    // "//" in a row) still meet; a folder that cannot be looked at is known by its path. Each
    // visit is known by a hash of its folder and name, and only visits of one hash are compared
    // in full: a run of a million pages holds a few bytes a page here, not a tree of names.
    std::unordered_map<std::string_view, std::uint32_t> folderOfPath;
    std::map<std::pair<dev_t, ino_t>, std::uint32_t> folderOfInode;
    std::uint32_t folderCount = 0;
    std::vector<std::uint32_t> folderOf(pages.size());
    struct Visit {
        std::uint64_t hash;
        std::size_t page;
        bool operator<(const Visit& other) const { return hash != other.hash ? hash < other.hash : page < other.page; }
    };
    std::vector<Visit> visits(pages.size());
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const auto [folderPath, name] = folderAndName(pages[page]);
        auto [known, added] = folderOfPath.try_emplace(folderPath, 0);
        if (added) {
            struct stat status {};
            if (stat(std::string(folderPath).c_str(), &status) == 0)
                known->second = folderOfInode.try_emplace({status.st_dev, status.st_ino}, folderCount).first->second;
            else
                known->second = folderCount;
            if (known->second == folderCount)
                ++folderCount;
        }
        folderOf[page] = known->second;
        const std::uint64_t nameHash = std::hash<std::string_view>{}(name);
        visits[page] = {nameHash ^ (std::uint64_t{known->second} * 0x9E3779B97F4A7C15ull), page};
    }
    std::sort(visits.begin(), visits.end());
    std::vector<std::size_t> earlier(pages.size(), kFirstVisit);
    for (std::size_t begin = 0; begin < visits.size();) {
        std::size_t end = begin + 1;
        while (end < visits.size() && visits[end].hash == visits[begin].hash)
            ++end;
        // Within one hash, in the order of the run: each visit follows the latest before it of
        // the same page.
        for (std::size_t later = begin + 1; later < end; ++later) {
            const std::size_t page = visits[later].page;
            for (std::size_t before = later; before-- > begin;) {
                const std::size_t other = visits[before].page;
                if (folderOf[other] == folderOf[page] &&
                    folderAndName(pages[other]).second == folderAndName(pages[page]).second) {
                    earlier[page] = other;
                    break;
                }
            }
        }
        begin = end;
    }
    return earlier;
}

} // namespace sorvane
