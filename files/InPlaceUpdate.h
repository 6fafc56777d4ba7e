#pragma once

#include "FileError.h"
#include "PinnedFile.h"

#include <optional>
#include <string>

namespace files {

/// Whether the pinned file may be written while its folder may take no new file: such a file
/// cannot be replaced as a whole, only written over where it is.
bool writableOnlyInPlace(const PinnedFile& file);

/// Writes the whole of `source`, a finished file, over the pinned file itself. `source` is made
/// durable first, so that should a kill or a power cut stop the writing halfway, the new content
/// is still whole in `source`. The file keeps its inode, and with it its owner, mode and
/// attributes; only while its name still refers to the file that was read (otherwise
/// `kFileSwapped`).
std::optional<FileError> updateInPlace(const std::string& source, const PinnedFile& target);

} // namespace files
