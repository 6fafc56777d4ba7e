// Reading a page's encoding sign: it never reads past the bytes it is given and looks at the
// first 1024 of them only (bytes after those never change it); its name is there exactly when it
// names something; a written encoding is one of ours; a UTF-8 byte order mark and nothing else
// gives a mark length; ASCII without a "<" declares nothing; a page without a sign is decided by
// its bytes as the rule says, with the UTF-8 scan, fed in pieces, agreeing with a reference. On
// pages built from the input: a label reads the same in <meta charset>, in the content of
// <meta http-equiv> and in an XML declaration; the labels of our encodings give them and a label
// of characters no label holds gives nothing; a comment hides whatever it holds and plain text
// hides nothing.

#include "FuzzSupport.h"

#include "text/EncodingDeclaration.h"
#include "text/Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace {

using text::EncodingSign;
using text::PageEncoding;
using Kind = EncodingSign::Kind;

std::string described(const EncodingSign& sign) {
    static constexpr const char* kKinds[] = {"Written", "AsciiOnly", "NotWritten", "Undeclared"};
    std::string out = kKinds[static_cast<int>(sign.kind)];
    if (sign.kind == Kind::Written)
        out += " " + std::string(text::encodingName(sign.encoding));
    out += " \"" + sign.name + "\"";
    if (sign.byteOrderMark != 0)
        out += " mark " + std::to_string(sign.byteOrderMark);
    return out;
}

bool same(const EncodingSign& a, const EncodingSign& b) {
    return a.kind == b.kind && (a.kind != Kind::Written || a.encoding == b.encoding) && a.name == b.name &&
           a.byteOrderMark == b.byteOrderMark;
}

/// The sign of `bytes` read from a buffer of exactly their size, so that a read past their end
/// is one that the address sanitizer sees.
EncodingSign signOf(std::string_view bytes) {
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    return text::encodingSignOf(std::string_view(copy.get(), bytes.size()));
}

void expectSame(const EncodingSign& got, const EncodingSign& expected, std::string_view what) {
    if (!same(got, expected))
        fuzz::fail(std::string(what) + ": " + described(got) + ", expected " + described(expected));
}

bool hasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void checkSignShape(std::string_view bytes, const EncodingSign& sign) {
    if (sign.name.empty() != (sign.kind == Kind::Undeclared))
        fuzz::fail("the sign " + described(sign) + " of " + fuzz::shown(bytes) +
                   " has a name exactly when it should not");
    if (sign.kind == Kind::Written) {
        if (sign.encoding != PageEncoding::Cp932 && sign.encoding != PageEncoding::Utf8 &&
            sign.encoding != PageEncoding::EucJp)
            fuzz::fail("a written sign of " + fuzz::shown(bytes) + " holds no encoding of ours");
        if (sign.name != text::encodingName(sign.encoding))
            fuzz::fail("the written sign " + described(sign) + " is not named as its encoding");
    }
    const bool mark = bytes.starts_with("\xEF\xBB\xBF");
    if ((sign.byteOrderMark != 0) != mark ||
        (mark && (sign.byteOrderMark != 3 || sign.kind != Kind::Written || sign.encoding != PageEncoding::Utf8)))
        fuzz::fail("the sign " + described(sign) + " of " + fuzz::shown(bytes) +
                   " does not follow its byte order mark");
    const std::string_view head = bytes.substr(0, text::kDeclarationScanBytes);
    if (!hasNonAscii(head) && head.find('<') == std::string_view::npos && sign.kind != Kind::Undeclared)
        fuzz::fail("ASCII without a tag " + fuzz::shown(bytes) + " gives the sign " + described(sign));
}

/// Only the first bytes count: cut there or followed by a declaration, a long page gives the
/// same sign.
void checkOnlyTheHeadCounts(std::string_view bytes, const EncodingSign& sign) {
    if (bytes.size() < text::kDeclarationScanBytes)
        return;
    const std::string_view head = bytes.substr(0, text::kDeclarationScanBytes);
    expectSame(signOf(head), sign, "the first 1024 bytes of " + fuzz::shown(bytes) + " give another sign");
    expectSame(signOf(std::string(head) + "<meta charset=euc-jp>"), sign,
               "a declaration after the first 1024 bytes of " + fuzz::shown(bytes) + " changes the sign");
}

void checkDecision(std::string_view bytes, const EncodingSign& sign) {
    const bool wellFormed = fuzz::isUtf8(bytes);
    const bool nonAscii = hasNonAscii(bytes);

    // The UTF-8 scan, fed in pieces of a size the input picks.
    const std::size_t piece = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 13 + 1;
    text::Utf8Scan scan;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        scan.feed(bytes.substr(at, piece));
    if (scan.wellFormed() != wellFormed || scan.sawNonAscii() != nonAscii)
        fuzz::fail("the UTF-8 scan of " + fuzz::shown(bytes) + " in pieces of " + std::to_string(piece) +
                   " disagrees with the reference");
    const text::Utf8Text& utf8 = text::Utf8Text::codec();
    if (utf8.firstUndefined(bytes).has_value() == wellFormed || (utf8.decode(bytes) == bytes) != wellFormed)
        fuzz::fail("UTF-8 decoding of " + fuzz::shown(bytes) + " disagrees with the reference on well-formedness");

    for (PageEncoding setting : {PageEncoding::Cp932, PageEncoding::Utf8, PageEncoding::EucJp}) {
        const EncodingSign decided = text::decidePageEncoding(bytes, setting);
        if (sign.kind != Kind::Undeclared) {
            expectSame(decided, sign, "the decision on the declared page " + fuzz::shown(bytes));
            continue;
        }
        EncodingSign expected;
        expected.kind = Kind::Written;
        if (!nonAscii)
            expected.encoding = setting;
        else if (wellFormed)
            expected.encoding = PageEncoding::Utf8;
        else
            expected.encoding = setting == PageEncoding::EucJp ? PageEncoding::EucJp : PageEncoding::Cp932;
        expected.name = std::string(text::encodingName(expected.encoding));
        expectSame(decided, expected,
                   "the decision on the undeclared page " + fuzz::shown(bytes) + " set to " +
                       std::string(text::encodingName(setting)));
    }
}

std::string trimmedLower(std::string_view label) {
    auto space = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
    while (!label.empty() && space(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && space(label.back()))
        label.remove_suffix(1);
    std::string out(label);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// The written sign a few labels give, from the Encoding Standard's table.
std::optional<PageEncoding> referenceWritten(const std::string& label) {
    for (const char* utf8 : {"utf-8", "utf8", "unicode-1-1-utf-8", "utf-16", "utf-16le", "utf-16be", "unicode"})
        if (label == utf8)
            return PageEncoding::Utf8;
    for (const char* sjis : {"shift_jis", "shift-jis", "sjis", "ms932", "ms_kanji", "windows-31j", "x-sjis", "cp932"})
        if (label == sjis)
            return PageEncoding::Cp932;
    for (const char* eucJp : {"euc-jp", "x-euc-jp", "cseucpkdfmtjapanese"})
        if (label == eucJp)
            return PageEncoding::EucJp;
    return std::nullopt;
}

void checkLabel(std::string_view label) {
    if (label.size() > 900 || label.find_first_of("'\"") != std::string_view::npos)
        return; // keeps each page within the bytes looked at, and the quotes whole
    const std::string text(label);
    const EncodingSign charset = signOf("<meta charset='" + text + "'>");
    expectSame(signOf("<meta http-equiv=content-type content='text/html; charset=\"" + text + "\"'>"), charset,
               "the label " + fuzz::shown(label) + " in a content attribute");
    const bool tight = std::none_of(label.begin(), label.end(),
                                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == '>'; });
    if (tight)
        expectSame(signOf("<?xml version=\"1.0\" encoding=\"" + text + "\"?>"), charset,
                   "the label " + fuzz::shown(label) + " in an XML declaration");

    const std::string known = trimmedLower(label);
    if (std::optional<PageEncoding> encoding = referenceWritten(known)) {
        if (charset.kind != Kind::Written || charset.encoding != *encoding)
            fuzz::fail("the label " + fuzz::shown(label) + " gives " + described(charset));
    }
    const bool labelLike = !known.empty() && std::all_of(known.begin(), known.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    });
    if (!labelLike && charset.kind != Kind::Undeclared)
        fuzz::fail("the label " + fuzz::shown(label) + ", which no encoding has, gives " + described(charset));
}

/// Text in a comment declares nothing; text without a "<" before a declaration hides nothing.
void checkHiding(std::string_view text) {
    if (text.size() > 900)
        return;
    std::string inComment(text), plain(text);
    std::erase(inComment, '>');
    std::erase(plain, '<');
    EncodingSign expected;
    expected.kind = Kind::Written;
    expected.encoding = PageEncoding::EucJp;
    expected.name = "EUC-JP";
    const std::string meta = "<meta charset=euc-jp>";
    expectSame(signOf("<!--" + inComment + "-->" + meta), expected, "after the comment " + fuzz::shown(inComment));
    expectSame(signOf("<p>" + plain + meta), expected, "after the text " + fuzz::shown(plain));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const EncodingSign sign = signOf(bytes);
    checkSignShape(bytes, sign);
    checkOnlyTheHeadCounts(bytes, sign);
    checkDecision(bytes, sign);

    // The input repeated past the bytes looked at, so that the cut falls inside what it holds.
    if (!bytes.empty() && bytes.size() < text::kDeclarationScanBytes) {
        std::string longPage;
        while (longPage.size() <= text::kDeclarationScanBytes)
            longPage += bytes;
        const EncodingSign longSign = signOf(longPage);
        checkSignShape(longPage, longSign);
        checkOnlyTheHeadCounts(longPage, longSign);
    }

    fuzz::Fields fields(data, size);
    checkLabel(fields.field());
    checkHiding(fields.field());
    return 0;
}
