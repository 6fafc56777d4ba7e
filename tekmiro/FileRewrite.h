#pragma once

#include "RewritePreview.h"
#include "RewriteSettings.h"
#include "ScratchFiles.h"

#include "files/TemporaryNames.h"
#include "history/HistoryRecorder.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tekmiro {

/// Why an update left the current file as it was.
struct RewriteRefusal {
    enum class Kind {
        StartLineOutOfRange, ///< the start line does not fit a 16-bit integer; nothing was written
        NotEncodable,        ///< a text holds a character the page's encoding cannot hold; nothing was written
        NotWritten,          ///< the page's encoding is one that pages are not written in; nothing was written
        ScratchNotWritable,  ///< a scratch file could not be written
        FileUnreadable,      ///< the current file could not be read
        FileNotReplaced,     ///< the new version could not be put in place of the current file
        HistoryUnwritable,   ///< the current file's old content could not be kept in the history
        ChangedSinceShown,   ///< the file is no longer what its update was shown from; nothing was written to it
        Unchanged, ///< the new version is the file's content: the file was not written (the scratch files were)
    };
    /// The option whose text holds the character (NotEncodable).
    enum class Option { Title, BodyTag, Block1, Block2 };

    RewriteRefusal(Kind kind, Option option = Option::Title, char32_t character = 0, std::string path = {},
                   int error = 0, std::string encoding = {})
        : kind(kind), option(option), character(character), path(std::move(path)), error(error),
          encoding(std::move(encoding)) {}

    Kind kind;
    Option option = Option::Title;
    char32_t character = 0; ///< NotEncodable
    std::string path;       ///< the file concerned (the file kinds, NotEncodable, NotWritten)
    int error = 0;          ///< the system's error number (the file kinds)
    std::string encoding;   ///< the name of the page's encoding (NotEncodable, NotWritten)

    /// The text the window shows, in Japanese.
    std::string message() const;
};

/// The rewrite of the current file by the options of an update.
///
/// The file is read whole first and its encoding decided from its bytes (a byte order mark, a
/// declaration among its first bytes, else what the bytes are, with code page 932 for a page of
/// plain ASCII); the texts of the options are written in that encoding, or the page is left alone
/// when they cannot be. Then both block files are written afresh, and the new version of the file
/// goes to the new-version scratch file and from there over the file as a whole: after the lines
/// before the start line are dropped come the TITLE and BODY lines, then the file's lines up to
/// the line before insertion 1, block 1, the lines up to the line before insertion 2 (or all of
/// them for "*"), block 2, and the remaining lines. Lines of the file keep their bytes; every line
/// written ends as the page's lines end (LF in a page without any CR, else CR LF). A line number
/// beyond the end of the file takes the lines up to the end and no more. A UTF-8 byte order mark
/// is no part of the first line: it stays the first bytes of the page whatever lines are dropped.
class FileRewrite {
public:
    explicit FileRewrite(ScratchFiles scratch);

    /// From now on a page is reached from `rootFolder` without following a link in any folder
    /// below it, so that a folder swapped for a link leads no update outside the root.
    void keepWithin(const std::string& rootFolder) { roots_ = {rootFolder}; }

    /// Rewrites the file at `path`; nothing when it was replaced, otherwise why not. Whatever the
    /// refusal, the file at `path` is as it was; a new version that holds the file's bytes is not
    /// written over it (Unchanged), so that an upload that goes by times sends no page for nothing. With `shownBefore`,
    /// the file must still hold exactly those bytes, so that what is written is what its preview showed. Where there is
    /// a `history`, the file's old content is kept there, durably, before the file is replaced.
    std::optional<RewriteRefusal> rewrite(const RewriteSettings& settings, const std::string& path,
                                          std::optional<std::string_view> shownBefore = std::nullopt,
                                          history::HistoryRecorder* history = nullptr) const;

    /// The new version that `rewrite` would write, made in memory only: no scratch file, no
    /// block file and no page is written.
    std::variant<RewritePreview, RewriteRefusal> preview(const RewriteSettings& settings,
                                                         const std::string& path) const;

    const ScratchFiles& scratch() const { return scratch_; }

private:
    ScratchFiles scratch_;
    std::vector<std::string> roots_;
    mutable files::TemporaryNames temporaryNames_;
};

} // namespace tekmiro
