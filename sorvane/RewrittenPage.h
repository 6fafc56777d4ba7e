#pragma once

#include "BlockRewrite.h"
#include "ListBlocks.h"
#include "PageReading.h"
#include "RunSink.h"

#include "files/FileBytes.h"
#include "files/LineWriter.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

/// A page beside what a run would make of it, rewritten into memory and never onto a disk.
class RewrittenPage {
public:
    /// Rewrites `page` (freshly opened) exactly as a run would; nothing when a run would leave it
    /// as it is, `problem` then saying why where a run would name it.
    static std::optional<RewrittenPage> of(OpenedPage& page, const ListBlocks& blocks,
                                           std::optional<FileProblem>& problem);

    /// Rewrites the page as a run's next visit of it would find it, rewritten already: a page
    /// that overlapping folder rows reach twice is rewritten twice. False when that visit would
    /// leave it as it is (`problem` then says why where a run would name it).
    bool rewriteAgain(const ListBlocks& blocks, std::optional<FileProblem>& problem);

    const std::string& path() const { return path_; }
    std::string_view before() const { return before_.bytes(); }
    std::string_view after() const { return after_->bytes(); }
    /// How the page's lines end: the same after as before (see text::textLines).
    files::LineEnd lineEnd() const { return lineEnd_; }
    /// Whether the run would give the page the bytes it holds: such a page is up to date, and
    /// the run leaves it as it is.
    bool unchanged() const { return before() == after(); }
    /// How many blocks would be replaced.
    std::size_t blocks() const { return blocks_; }
    /// What the page's lines are decoded with to be shown: its own encoding's codec.
    const text::TextCodec& codec() const { return *codec_; }
    /// The name of the page's encoding ("Shift_JIS", "UTF-8", "EUC-JP", or one it declares).
    const std::string& encodingName() const { return encodingName_; }

private:
    RewrittenPage(std::string path, files::FileBytes before, files::LineWriter after, files::FileBytes afterBytes,
                  files::LineEnd lineEnd, std::size_t blocks, const text::TextCodec& codec, std::string encodingName);

    std::string path_;
    files::FileBytes before_;
    files::LineWriter afterFile_; ///< keeps the memory that `after_` shows
    std::optional<files::FileBytes> after_;
    files::LineEnd lineEnd_;
    std::size_t blocks_;
    const text::TextCodec* codec_;
    std::string encodingName_;
};

} // namespace sorvane
