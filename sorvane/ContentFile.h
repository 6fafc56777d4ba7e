#pragma once

#include "files/FileError.h"
#include "text/TextCodec.h"

#include <optional>
#include <string>

namespace sorvane {

/// The first byte of a content file that its encoding does not define, and where it stands
/// (line and column counted from 1, the column in bytes). The content box shows it as U+FFFD,
/// which no page can be given; the byte itself is what the user can look for.
struct ForeignByte {
    std::string path; ///< the content file
    unsigned char byte = 0;
    long line = 0;
    long column = 0;
};

/// What a content file puts into the content box.
///
/// A file is read as UTF-8 when it begins with a UTF-8 byte order mark (which is no part of its
/// text), or when it is well-formed UTF-8 holding a character of more than one byte; any other
/// file is read as code page 932.
struct ContentText {
    std::string text; ///< each line, decoded, followed by one CR
    std::optional<ForeignByte> foreignByte;
    text::PageEncoding encoding = text::PageEncoding::Cp932; ///< what the file was read in
};

/// What a list's content file makes of the content box.
struct ContentLoad {
    /// The box's new text: the file's, or empty when the list names no file or a file that is
    /// missing (never the text of the list shown before); nothing when the file exists but could
    /// not be read (see `error`): there is no text of it, and the list runs on none.
    std::optional<ContentText> content;
    std::optional<files::FileError> error; ///< the file exists but could not be read
    std::optional<std::string> missing;    ///< the file named, which is not there
};

/// Loads the content file `path` of a list; an empty or absent path names no file.
ContentLoad loadListContent(const std::optional<std::string>& path);

} // namespace sorvane
