#pragma once

#include "store/Store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace history {

/// How many runs the history of `store`'s program folder keeps (kDefaultRunsKept until set).
std::size_t runsToKeep(store::Store& store);

/// Remembers in `store` that the history keeps `runs` runs (at least one).
void setRunsToKeep(store::Store& store, std::size_t runs);

/// How much room on disk the history of `store`'s program folder keeps; nothing until set (the
/// history's default room, see RunHistory::defaultSizeKept).
std::optional<std::uint64_t> sizeToKeep(store::Store& store);

/// Remembers in `store` that the history keeps `bytes` on disk (at least one byte).
void setSizeToKeep(store::Store& store, std::uint64_t bytes);

/// `text` as a size: a whole number of bytes, or a number (a fraction allowed) with K, M, G or T
/// (KiB, MiB, GiB, TiB: powers of 1024; case does not matter); nothing for anything else or 0.
std::optional<std::uint64_t> parseSize(std::string_view text);

/// `bytes` for a person: "512 B", "1.5 KiB", "2.0 GiB".
std::string sizeText(std::uint64_t bytes);

} // namespace history
