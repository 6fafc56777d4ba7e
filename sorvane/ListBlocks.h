#pragma once

#include "BlockRewrite.h"
#include "ListSettings.h"
#include "RunSink.h"

#include "text/TextCodec.h"

#include <array>
#include <optional>
#include <string>

namespace sorvane {

/// A list's markers and content in one encoding, and what of them it cannot hold.
struct BlocksInEncoding {
    Blocks blocks; ///< its content lines are empty where `contentCharacter` is set
    /// The first character of the codes (other than U+FFFD, which only marks bytes a code was
    /// read with and matches those) that the encoding cannot hold: no page in it holds the block.
    std::optional<char32_t> codeCharacter;
    /// The first content character that the encoding cannot hold: a page in it with a block is left.
    std::optional<char32_t> contentCharacter;
};

/// A list's markers and content for every kind of page it may meet: one set per encoding that
/// pages are written in, one for pages that declare another encoding that keeps ASCII as ASCII
/// (which can take codes and content of plain ASCII only), and the list's encoding for pages
/// that declare none.
class ListBlocks {
public:
    /// The blocks of `settings`, or nothing when the run must refuse the whole list (no codes, a
    /// missing content file, content read with a byte its file's encoding does not define); the
    /// refusal has then been told to `sink`.
    static std::optional<ListBlocks> of(const ListSettings& settings, RunSink& sink);

    const BlocksInEncoding& in(text::PageEncoding encoding) const {
        return inEncoding_[static_cast<std::size_t>(encoding)];
    }
    const BlocksInEncoding& asciiOnly() const { return asciiOnly_; }
    text::PageEncoding undeclared() const { return undeclared_; }
    /// True when both codes are plain ASCII, which every encoding matches alike.
    bool codesAreAscii() const { return codesAreAscii_; }

    /// The content lines as the scratch file for them keeps them: in the list's encoding for
    /// undeclared pages, or in UTF-8 where that cannot hold them.
    const std::vector<std::string>& scratchContent() const;

private:
    ListBlocks(std::array<BlocksInEncoding, 3> inEncoding, BlocksInEncoding asciiOnly, text::PageEncoding undeclared,
               bool codesAreAscii)
        : inEncoding_(std::move(inEncoding)), asciiOnly_(std::move(asciiOnly)), undeclared_(undeclared),
          codesAreAscii_(codesAreAscii) {}

    std::array<BlocksInEncoding, 3> inEncoding_;
    BlocksInEncoding asciiOnly_;
    text::PageEncoding undeclared_;
    bool codesAreAscii_;
};

} // namespace sorvane
