#pragma once

#include "AccessError.h"
#include "AccessStoreRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace accessdb {

/// What a child process that reads an Access file may take.
struct ChildReadLimits {
    /// Address space the child may take beyond what it shares with its parent at the start.
    /// Not applied in a build with AddressSanitizer, whose reservations exceed any such limit.
    std::uint64_t memoryBytes = std::uint64_t{1} << 30;
    /// Time, on the clock and on the processor, that the reading may take.
    int seconds = 30;
    /// The longest result that the parent takes from the child.
    std::size_t mostResultBytes = std::size_t{256} << 20;
};

using AccessStoreReader = std::variant<AccessStoreRows, AccessError> (*)(const std::string& path);

/// Runs `reader` on `path` in a child process under `limits` and gives its result. A child that
/// dies by a signal, exits with a failure, runs out of time or memory, or gives a result that is
/// too long or cannot be read makes the file Damaged: whatever the file does to the library, it
/// ends there and not in the caller. The child's error output goes nowhere, except in a build
/// with sanitizers, whose reports it carries.
std::variant<AccessStoreRows, AccessError> readInChildProcess(const std::string& path, AccessStoreReader reader,
                                                              const ChildReadLimits& limits = {});

/// A reading's result as the child writes it for its parent: lengths and counts before what
/// they measure. An error keeps its problem and detail; the parent knows the path.
std::string encodeReadResult(const std::variant<AccessStoreRows, AccessError>& result);

/// The result that `bytes` hold, an error naming `path`; nothing unless `bytes` are exactly one
/// whole result.
std::optional<std::variant<AccessStoreRows, AccessError>> decodeReadResult(std::string_view bytes,
                                                                           const std::string& path);

} // namespace accessdb
