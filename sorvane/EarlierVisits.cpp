#include "EarlierVisits.h"

#include <sys/stat.h>

#include <functional>
#include <stdexcept>

namespace sorvane {

namespace {

constexpr unsigned kFirstPlaceBits = 10;

/// A page's folder and name, as parts of its path.
std::pair<std::string_view, std::string_view> folderAndName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {".", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::uint64_t visitHash(std::uint32_t folder, std::string_view name) {
    return (std::hash<std::string_view>{}(name) ^ (std::uint64_t{folder} * 0x9E3779B97F4A7C15ull)) *
           0xD6E8FEB86659FD93ull;
}

} // namespace

std::uint32_t EarlierVisitFinder::folderOf(std::string_view folderPath) {
    auto [known, added] = folderOfPath_.try_emplace(folderPath, 0);
    if (added) {
        struct stat status {};
        if (stat(std::string(folderPath).c_str(), &status) == 0)
            known->second = folderOfInode_.try_emplace({status.st_dev, status.st_ino}, folderCount_).first->second;
        else
            known->second = folderCount_;
        if (known->second == folderCount_)
            ++folderCount_;
    }
    return known->second;
}

std::size_t EarlierVisitFinder::placeOf(std::uint32_t check) const {
    return check >> (32 - placeBits_);
}

void EarlierVisitFinder::grow() {
    std::vector<Slot> old = std::move(slots_);
    placeBits_ = old.empty() ? kFirstPlaceBits : placeBits_ + 1;
    if (placeBits_ > 32)
        throw std::length_error("more pages than a run can tell apart");
    slots_.assign(std::size_t{1} << placeBits_, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.page == kEmpty)
            continue;
        std::size_t place = placeOf(slot.check);
        while (slots_[place].page != kEmpty)
            place = (place + 1) & mask;
        slots_[place] = slot;
    }
}

std::size_t EarlierVisitFinder::visit(const collect::PathList& pages, std::size_t page) {
    if (page >= kEmpty)
        throw std::length_error("more pages than a run can tell apart");
    // At most half full, so that a look stops soon at an empty slot.
    if ((used_ + 1) * 2 > slots_.size())
        grow();
    const auto [folderPath, name] = folderAndName(pages[page]);
    const std::uint32_t folder = folderOf(folderPath);
    const auto check = static_cast<std::uint32_t>(visitHash(folder, name) >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t place = placeOf(check);; place = (place + 1) & mask) {
        Slot& slot = slots_[place];
        if (slot.page == kEmpty) {
            slot = {check, static_cast<std::uint32_t>(page)};
            ++used_;
            return kFirstVisit;
        }
        if (slot.check != check)
            continue;
        const auto [otherFolder, otherName] = folderAndName(pages[slot.page]);
        if (otherName == name && folderOfPath_.find(otherFolder)->second == folder) {
            const std::size_t earlier = slot.page;
            slot.page = static_cast<std::uint32_t>(page);
            return earlier;
        }
    }
}

} // namespace sorvane
