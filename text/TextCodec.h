#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

/// The encodings that pages are read and written in.
enum class PageEncoding {
    Cp932, ///< code page 932, Shift_JIS as Windows writes it
    Utf8,
    EucJp,
};

/// The usual name of `encoding` ("Shift_JIS", "UTF-8", "EUC-JP"), for messages in any language.
std::string_view encodingName(PageEncoding encoding);

/// The encoding named `word` on a command line or in the store: "cp932", "shift_jis", "sjis",
/// "utf-8", "utf8", "euc-jp", "eucjp", in any case; nothing for any other word.
std::optional<PageEncoding> encodingNamed(std::string_view word);

/// The word that `encodingNamed` reads back as `encoding` ("cp932", "utf-8", "euc-jp").
std::string_view encodingWord(PageEncoding encoding);

/// Text encoded for a page.
struct EncodedText {
    std::string bytes;                   ///< valid when `unencodable` is empty
    std::optional<char32_t> unencodable; ///< the first character that cannot be written
};

/// One page encoding, to and from UTF-8.
///
/// Decoding never fails: a byte or byte sequence that the encoding does not define becomes
/// U+FFFD. Encoding refuses a character that the encoding cannot hold instead of substituting it,
/// and never uses a look-alike fallback; U+FFFD, which only stands for bytes that could not be
/// decoded, is refused by every encoding. Text that must come out unchanged is kept as its
/// original bytes; only new text is encoded.
class TextCodec {
public:
    virtual ~TextCodec() = default;

    virtual PageEncoding encoding() const = 0;

    virtual std::string decode(std::string_view bytes) const = 0;

    /// Where the first byte (or byte sequence) that the encoding does not define starts in
    /// `bytes`, which `decode` turns into U+FFFD; nothing when every byte is defined.
    virtual std::optional<std::size_t> firstUndefined(std::string_view bytes) const = 0;

    virtual EncodedText encode(std::string_view utf8) const = 0;

    /// `utf8` with each character in the form that decoding its bytes gives (U+301C becomes
    /// U+FF5E in code page 932), so that it can be compared with decoded text. A character
    /// without bytes and a byte that is not UTF-8 stay as they are.
    virtual std::string inDecodedForms(std::string_view utf8) const = 0;

    /// True when every character has encodings of one byte length only, so two texts whose
    /// encodings differ in length can never decode to the same text.
    virtual bool widthIsUniform() const = 0;
};

} // namespace text
