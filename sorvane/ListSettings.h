#pragma once

#include "ContentFile.h"

#include "text/TextCodec.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane {

/// One data row of the folder grid: a folder path and its sub-folder word.
struct FolderRow {
    std::string path;
    std::string includeWord;
};

/// The settings of one update list as the main window shows them.
struct ListSettings {
    std::string startCode;
    std::string endCode;
    std::string content;
    std::string extension;
    std::vector<FolderRow> folderRows;
    /// Where the content came unchanged from a file with a byte that its encoding does not
    /// define: that byte, so that a refusal can name it rather than the U+FFFD it shows as.
    std::optional<ForeignByte> contentForeignByte;
    /// The list's content file, where it is missing and the content is the empty text put in its
    /// place: the run refuses rather than give the pages an empty block.
    std::optional<std::string> missingContentFile;
    /// The encoding for pages without a byte order mark or declaration (see text::undeclaredPageEncoding).
    text::PageEncoding undeclaredEncoding = text::PageEncoding::Cp932;
    /// The encoding the content was read from its file in, where it came unchanged from one.
    std::optional<text::PageEncoding> contentEncoding;
    /// The list's content file, where it exists but could not be read and the content is the
    /// empty text put in its place: the run refuses, as it does for a missing one.
    std::optional<files::FileError> unreadableContentFile = std::nullopt;
};

/// The word of a folder row that keeps sub-folders out.
inline constexpr std::string_view kThisFolderOnly = "含まない";
/// The word of a folder row that takes sub-folders in.
inline constexpr std::string_view kWithSubFolders = "含む";

} // namespace sorvane
