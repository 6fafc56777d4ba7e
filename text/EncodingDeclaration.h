#pragma once

#include "TextCodec.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

/// How many bytes at a page's beginning are looked through for a declaration, as browsers do.
inline constexpr std::size_t kDeclarationScanBytes = 1024;

/// What a page's beginning says of its encoding.
struct EncodingSign {
    enum class Kind {
        Written,    ///< a UTF-8 byte order mark, or a declaration of `encoding`
        AsciiOnly,  ///< a declared encoding (`name`) that keeps ASCII as ASCII but that we do not write
        NotWritten, ///< a UTF-16 or UTF-32 byte order mark, or a declared encoding (`name`) that does
                    ///< not keep ASCII as ASCII (ISO-2022-JP, the replacement encodings)
        Undeclared, ///< neither a byte order mark nor a declaration that names a known encoding
    };
    Kind kind = Kind::Undeclared;
    PageEncoding encoding = PageEncoding::Cp932; ///< with Written
    /// The encoding's name as the WHATWG Encoding Standard gives it ("windows-1252" for a page
    /// that declares "iso-8859-1"), or of the byte order mark ("UTF-16LE"); empty when Undeclared.
    std::string name;
    /// The length of a UTF-8 byte order mark at the beginning (3), else 0. The mark is kept as it
    /// is and is no part of the first line's text.
    std::size_t byteOrderMark = 0;
};

/// Reads the sign of a page whose first bytes are `head` (all of the page, or at least its first
/// kDeclarationScanBytes bytes; only those are looked at): first a byte order mark, then a
/// declaration among the first kDeclarationScanBytes bytes as browsers look for one:
/// `<meta charset=…>`, `<meta http-equiv="Content-Type" content="…; charset=…">` (both found
/// by the prescan of the HTML standard, which passes over comments and other tags), and an XML
/// declaration `<?xml … encoding="…"?>` at the very beginning. Attribute names and labels are
/// compared without regard to ASCII case; values may be quoted with ' or " or not at all. Labels
/// are those of the WHATWG Encoding Standard; a label it does not know is passed over, as
/// browsers do, and the look goes on. A declared UTF-16 means UTF-8, as in browsers.
EncodingSign encodingSignOf(std::string_view head);

/// What the whole of a page's bytes tells, for a page without a sign.
struct PageBytesFacts {
    bool wellFormedUtf8 = false;
    bool nonAscii = false;
};

/// The encoding of a page without a sign: UTF-8 when it is well-formed UTF-8 holding a character
/// of more than one byte; `undeclared` (the list's setting) when it is plain ASCII; otherwise EUC-JP
/// where `undeclared` is EUC-JP and code page 932 in any other case (a page that is not UTF-8 is
/// never written as UTF-8).
PageEncoding undeclaredPageEncoding(const PageBytesFacts& facts, PageEncoding undeclared);

/// The sign of the whole page `bytes`, with an undeclared page decided by
/// `undeclaredPageEncoding`: never Undeclared.
EncodingSign decidePageEncoding(std::string_view bytes, PageEncoding undeclared);

} // namespace text
