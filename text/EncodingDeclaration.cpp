/*
 * Decides which encoding a page's bytes are in. A byte order mark is tried first, then an XML
 * declaration, then a scan of the tags for a `<meta>`, and the first one that answers wins. Labels
 * from the last two are looked up in one table, which tells encodings the program writes from
 * those it does not write and those it treats as ASCII only. Without an answer, all the bytes are
 * checked as UTF-8 and the result is weighed against the caller's default. The parsers work on
 * views of the caller's bytes, while the signs hold their own copies of names.
 */
#include "EncodingDeclaration.h"

#include "Utf8Text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace text {

namespace {

using Kind = EncodingSign::Kind;

/// An encoding of the WHATWG Encoding Standard: its name and its labels, separated by spaces.
struct StandardEncoding {
    std::string_view name;
    // Must be in lower case with single spaces between labels: only the page's label is lowered
    // when the two are compared, so a capital here would never match.
    std::string_view labels;
};

// Every label the Standard knows, so that a page declaring an encoding we do not write is told
// apart from one declaring nothing. "cp932" is no label of the Standard, but it names the very
// encoding of Shift_JIS here, and pages written with tools that use that name carry it.
constexpr StandardEncoding kStandardEncodings[] = {
    {"UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6", "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
                   "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
                   "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
                   "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
                     "iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
                     "latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    {"Big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis cp932"},
    {"EUC-KR", "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
               "windows-949"},
    {"replacement", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

bool isAsciiWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Changes ASCII letters only, whatever the locale, so bytes of Japanese text pass through as they
// are.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lowerWord) {
    // The first test keeps the subtraction from wrapping below zero. `lowerWord` must already be
    // in lower case.
    if (at > text.size() || text.size() - at < lowerWord.size())
        return false;
    for (std::size_t k = 0; k < lowerWord.size(); ++k)
        if (asciiLower(text[at + k]) != lowerWord[k])
            return false;
    return true;
}

std::size_t findIgnoringCase(std::string_view text, std::string_view lowerWord, std::size_t from) {
    for (std::size_t at = from; at + lowerWord.size() <= text.size(); ++at)
        if (startsWithIgnoringCase(text, at, lowerWord))
            return at;
    return std::string_view::npos;
}

EncodingSign writtenSign(PageEncoding encoding) {
    EncodingSign sign;
    sign.kind = Kind::Written;
    sign.encoding = encoding;
    sign.name = std::string(encodingName(encoding));
    return sign;
}

// Sets no `encoding`, so a reader of the sign has to look at `kind` before using that field.
EncodingSign namedSign(Kind kind, std::string_view name) {
    EncodingSign sign;
    sign.kind = kind;
    sign.name = std::string(name);
    return sign;
}

/// The sign of a page that declares `label`, or nothing when the label is unknown.
std::optional<EncodingSign> declaredSign(std::string_view label) {
    while (!label.empty() && isAsciiWhitespace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isAsciiWhitespace(label.back()))
        label.remove_suffix(1);
    // A label of nothing but spaces counts as unknown.
    if (label.empty())
        return std::nullopt;
    for (const StandardEncoding& standard : kStandardEncodings) {
        std::string_view labels = standard.labels;
        while (!labels.empty()) {
            const std::size_t space = labels.find(' ');
            const std::string_view known = labels.substr(0, space);
            labels.remove_prefix(space == std::string_view::npos ? labels.size() : space + 1);
            // Equal sizes turn the prefix test into a whole match; without that, the label
            // "latin10" would match "latin1".
            if (known.size() != label.size() || !startsWithIgnoringCase(label, 0, known))
                continue;
            const std::string_view name = standard.name;
            if (name == "UTF-8" || name == "UTF-16BE" || name == "UTF-16LE")
                return writtenSign(PageEncoding::Utf8); // a page that could say so is not UTF-16
            if (name == "Shift_JIS")
                return writtenSign(PageEncoding::Cp932);
            if (name == "EUC-JP")
                return writtenSign(PageEncoding::EucJp);
            // In ISO-2022-JP, bytes in the ASCII range can stand for Japanese characters, so it
            // cannot go with the ASCII-only encodings below.
            if (name == "ISO-2022-JP" || name == "replacement")
                return namedSign(Kind::NotWritten, name);
            // The HTML standard's prescan likewise reads this label as windows-1252.
            if (name == "x-user-defined")
                return namedSign(Kind::AsciiOnly, "windows-1252");
            // Every other name in the table ends here, so a row added to the table is ASCII only
            // until it gets a case of its own above.
            return namedSign(Kind::AsciiOnly, name);
        }
    }
    return std::nullopt;
}

// The marks that contain zero bytes are given with their length, as a plain literal would end at
// its first zero. Only the UTF-8 mark gives a writable encoding, and its length of 3 is recorded
// in the sign.
std::optional<EncodingSign> byteOrderMarkSign(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) {
        EncodingSign sign = writtenSign(PageEncoding::Utf8);
        sign.byteOrderMark = 3;
        return sign;
    }
    // A UTF-32LE mark begins as a UTF-16LE one does.
    if (head.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return namedSign(Kind::NotWritten, "UTF-32LE");
    if (head.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return namedSign(Kind::NotWritten, "UTF-32BE");
    if (head.starts_with("\xFF\xFE"))
        return namedSign(Kind::NotWritten, "UTF-16LE");
    if (head.starts_with("\xFE\xFF"))
        return namedSign(Kind::NotWritten, "UTF-16BE");
    return std::nullopt;
}

/// The encoding an XML declaration at the very beginning of `head` gives.
std::optional<EncodingSign> xmlDeclarationSign(std::string_view head) {
    // Case matters here, and even one space before the declaration rules it out.
    if (!head.starts_with("<?xml"))
        return std::nullopt;
    const std::string_view declaration = head.substr(0, head.find('>'));
    // When a ">" is found the declaration is shorter than `head`, so equal sizes mean there was
    // none.
    if (declaration.size() == head.size())
        return std::nullopt; // not closed within the bytes looked at
    // The search starts after the five bytes of "<?xml". If "encoding" is found, `at` then moves
    // past its eight letters.
    std::size_t at = findIgnoringCase(declaration, "encoding", 5);
    if (at == std::string_view::npos)
        return std::nullopt;
    at += 8;
    auto skipSpaces = [&] {
        while (at < declaration.size() && static_cast<unsigned char>(declaration[at]) <= 0x20)
            ++at;
    };
    skipSpaces();
    if (at >= declaration.size() || declaration[at] != '=')
        return std::nullopt;
    ++at;
    skipSpaces();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    // The closing quote must be the same character as the opening one.
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view label = declaration.substr(at + 1, end - at - 1);
    // A space or control byte anywhere in the label spoils it. The check comes before
    // declaredSign, which would trim spaces at the ends and accept the rest.
    for (char c : label)
        if (static_cast<unsigned char>(c) <= 0x20)
            return std::nullopt;
    return declaredSign(label);
}

/// The encoding `<meta content="…">` gives: the label after the first "charset" that an "="
/// follows, quoted or up to a space or ";".
std::optional<EncodingSign> contentSign(std::string_view content) {
    std::size_t at = 0;
    for (;;) {
        // A "charset" without "=" is passed over and the search goes on behind it. In "text/html;
        // charset=shift_jis" the word is found at 11, the "=" at 18, and the label runs from 19 up
        // to 28.
        at = findIgnoringCase(content, "charset", at);
        if (at == std::string_view::npos)
            return std::nullopt;
        at += 7;
        while (at < content.size() && isAsciiWhitespace(content[at]))
            ++at;
        if (at < content.size() && content[at] == '=')
            break;
    }
    ++at;
    while (at < content.size() && isAsciiWhitespace(content[at]))
        ++at;
    if (at >= content.size())
        return std::nullopt;
    if (content[at] == '"' || content[at] == '\'') {
        const std::size_t end = content.find(content[at], at + 1);
        // An opening quote that is never closed gives no encoding, rather than a label that runs
        // to the end.
        if (end == std::string_view::npos)
            return std::nullopt;
        return declaredSign(content.substr(at + 1, end - at - 1));
    }
    // Without quotes, a space, a ";" or the end of the text closes the label.
    std::size_t end = at;
    while (end < content.size() && !isAsciiWhitespace(content[end]) && content[end] != ';')
        ++end;
    return declaredSign(content.substr(at, end - at));
}

/// The HTML standard's prescan of a page's first bytes for a `<meta>` that declares an
/// encoding. Running out of bytes anywhere ends it without an answer, as a tag cut off at the
/// end of the bytes looked at says nothing certain.
class Prescan {
public:
    // Keeps only a view, so the bytes must outlive the scan. One object serves one run, since the
    // position and `ended_` are not reset.
    explicit Prescan(std::string_view bytes) : bytes_(bytes) {}

    std::optional<EncodingSign> run() {
        // An XML declaration written in UTF-16 without a mark shows as "<?x" with a zero byte
        // beside each character. The lengths are given because of those zeros.
        if (bytes_.starts_with(std::string_view("<\0?\0x\0", 6)))
            return namedSign(Kind::NotWritten, "UTF-16LE");
        if (bytes_.starts_with(std::string_view("\0<\0?\0x", 6)))
            return namedSign(Kind::NotWritten, "UTF-16BE");
        // Each branch leaves `pos_` on the last byte it used, usually a ">", and the step at the
        // end of the loop moves past it. A "<" that starts nothing known is simply stepped over.
        while (pos_ < bytes_.size()) {
            if (bytes_[pos_] != '<') {
                ++pos_;
                continue;
            }
            if (startsWithIgnoringCase(bytes_, pos_, "<!--")) {
                // The "--" that ends a comment may be the one that began it: "<!-->" is whole.
                const std::size_t end = bytes_.find("-->", pos_ + 2);
                if (end == std::string_view::npos)
                    return std::nullopt;
                // This is the ">" of the comment's end. For "<!-->" at 0 the search from 2 finds
                // "-->" at 2, so `pos_` becomes 4.
                pos_ = end + 2;
            } else if (startsWithIgnoringCase(bytes_, pos_, "<meta") && pos_ + 5 < bytes_.size() &&
                       (isAsciiWhitespace(bytes_[pos_ + 5]) || bytes_[pos_ + 5] == '/')) {
                // Stops on the space or "/" after the name, which attribute() skips. A name such
                // as "<metadata" fails the test above and is handled as an ordinary tag.
                pos_ += 5;
                if (std::optional<EncodingSign> sign = meta())
                    return sign;
                // meta() also returns nothing for a tag that declares no encoding. Only `ended_`
                // tells that case, where the scan goes on, from running out of bytes.
                if (ended_)
                    return std::nullopt;
            } else if (startsTag(pos_ + 1)) {
                while (pos_ < bytes_.size() && !isAsciiWhitespace(bytes_[pos_]) && bytes_[pos_] != '>')
                    ++pos_;
                Attribute ignored;
                // The attributes are read properly and dropped, because a quoted value may contain
                // ">" or even the text of a `<meta>`, which must not be taken for a tag.
                while (attribute(ignored)) {
                }
                if (ended_)
                    return std::nullopt;
            } else if (pos_ + 1 < bytes_.size() &&
                       (bytes_[pos_ + 1] == '!' || bytes_[pos_ + 1] == '/' || bytes_[pos_ + 1] == '?')) {
                // Markup such as "<!doctype", "<?" or "</" without a letter has no attributes to
                // read, so the next ">" ends it, even one inside quotes.
                pos_ = bytes_.find('>', pos_ + 1);
                if (pos_ == std::string_view::npos)
                    return std::nullopt;
            }
            ++pos_;
        }
        return std::nullopt;
    }

private:
    struct Attribute {
        std::string name;
        std::string value;
    };

    /// Whether a tag name begins at `at`: a letter, or "/" and a letter.
    bool startsTag(std::size_t at) const {
        // `at` is the place after the "<", so end tags pass too and have their attributes skipped
        // like those of start tags.
        if (at < bytes_.size() && bytes_[at] == '/')
            ++at;
        return at < bytes_.size() && isAsciiLetter(bytes_[at]);
    }

    /// The attributes of a `<meta` whose name ends at `pos_`; the encoding when they declare one.
    std::optional<EncodingSign> meta() {
        std::vector<std::string> seen;
        bool gotPragma = false;
        // Whether the encoding found counts only together with http-equiv="content-type": Yes for
        // one from `content`, No for one from `charset`, Unknown while there is none.
        enum class NeedPragma { Unknown, Yes, No } needPragma = NeedPragma::Unknown;
        bool charsetSet = false; // a charset attribute with an unknown label also counts
        std::optional<EncodingSign> charset;
        Attribute attr;
        while (attribute(attr)) {
            // The first of several attributes with the same name counts, and later ones are
            // ignored.
            if (std::find(seen.begin(), seen.end(), attr.name) != seen.end())
                continue;
            seen.push_back(attr.name);
            if (attr.name == "http-equiv") {
                // The value is already in lower case, so an exact comparison is enough.
                if (attr.value == "content-type")
                    gotPragma = true;
            } else if (attr.name == "content") {
                std::optional<EncodingSign> found = contentSign(attr.value);
                // An encoding from `content` never replaces what a `charset` attribute gave,
                // whichever comes first in the tag, because the branch for `charset` overwrites
                // without asking.
                if (found && !charsetSet) {
                    charset = std::move(found);
                    charsetSet = true;
                    needPragma = NeedPragma::Yes;
                }
            } else if (attr.name == "charset") {
                // An unknown label leaves this empty and also discards an encoding found in
                // `content`, so the tag as a whole then declares nothing.
                charset = declaredSign(attr.value);
                charsetSet = true;
                needPragma = NeedPragma::No;
            }
        }
        // Judged only after all attributes are read, so http-equiv may stand after `content`. A
        // tag with content="text/html; charset=euc-jp" and no http-equiv gives nothing.
        if (ended_ || needPragma == NeedPragma::Unknown || (needPragma == NeedPragma::Yes && !gotPragma))
            return std::nullopt;
        return charset;
    }

    /// Reads the next attribute of a tag into `attr`, its name and its value in lower case;
    /// false at the tag's end, or when the bytes run out, which sets `ended_`.
    bool attribute(Attribute& attr) {
        // Callers pass the same object again and again, so the previous attribute has to be
        // cleared.
        attr.name.clear();
        attr.value.clear();
        while (pos_ < bytes_.size() && (isAsciiWhitespace(bytes_[pos_]) || bytes_[pos_] == '/'))
            ++pos_;
        if (pos_ >= bytes_.size())
            return end();
        // The ">" is not consumed; run() steps over it.
        if (bytes_[pos_] == '>')
            return false;
        for (;; ++pos_) {
            if (pos_ >= bytes_.size())
                return end();
            const char c = bytes_[pos_];
            // An "=" at the very start is taken as part of the name, so the name is never empty
            // when a value is read.
            if (c == '=' && !attr.name.empty()) {
                ++pos_;
                return value(attr);
            }
            if (isAsciiWhitespace(c))
                break;
            // The "/" or ">" is left for the next call, which skips the one and ends the tag at
            // the other.
            if (c == '/' || c == '>')
                return true;
            attr.name.push_back(asciiLower(c));
        }
        // Spaces may stand between a name and its "=". If something else follows, the attribute
        // has no value and `pos_` is already at the next one.
        while (pos_ < bytes_.size() && isAsciiWhitespace(bytes_[pos_]))
            ++pos_;
        if (pos_ >= bytes_.size())
            return end();
        if (bytes_[pos_] != '=')
            return true;
        ++pos_;
        return value(attr);
    }

    /// Reads an attribute's value, after its "=".
    bool value(Attribute& attr) {
        while (pos_ < bytes_.size() && isAsciiWhitespace(bytes_[pos_]))
            ++pos_;
        if (pos_ >= bytes_.size())
            return end();
        const char first = bytes_[pos_];
        if (first == '"' || first == '\'') {
            for (++pos_; pos_ < bytes_.size(); ++pos_) {
                if (bytes_[pos_] == first) {
                    // Moves past the closing quote, so that the next call does not read it as a
                    // name.
                    ++pos_;
                    return true;
                }
                attr.value.push_back(asciiLower(bytes_[pos_]));
            }
            return end();
        }
        // An "=" directly before ">" gives an empty value, and the ">" stays to end the tag.
        if (first == '>')
            return true;
        // An unquoted value ends at a space or ">" only, so a "/" belongs to it: `charset=utf-8/>`
        // gives "utf-8/", which is no known label.
        for (; pos_ < bytes_.size(); ++pos_) {
            if (isAsciiWhitespace(bytes_[pos_]) || bytes_[pos_] == '>')
                return true;
            attr.value.push_back(asciiLower(bytes_[pos_]));
        }
        // A value cut off by the end of the bytes is reported as no attribute, so half a label is
        // never looked up.
        return end();
    }

    // Returns false so that the readers can leave in one step, while `ended_` keeps this apart
    // from the normal end of a tag.
    bool end() {
        ended_ = true;
        return false;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

} // namespace

EncodingSign encodingSignOf(std::string_view head) {
    // A shorter page is taken whole. A declaration that starts within this limit but ends beyond
    // it is not found.
    head = head.substr(0, kDeclarationScanBytes);
    if (std::optional<EncodingSign> sign = byteOrderMarkSign(head))
        return *sign;
    if (std::optional<EncodingSign> sign = xmlDeclarationSign(head))
        return *sign;
    // Also reached when an XML declaration is present but gives no known encoding, so a `<meta>`
    // can still decide.
    if (std::optional<EncodingSign> sign = Prescan(head).run())
        return *sign;
    return EncodingSign{};
}

// Pure ASCII says nothing about the encoding, so the caller's default stands. Other bytes that
// form valid UTF-8 are taken as UTF-8 even against that default. What remains cannot be UTF-8, so
// a default of UTF-8 becomes code page 932, and EUC-JP is chosen only if it was the default.
PageEncoding undeclaredPageEncoding(const PageBytesFacts& facts, PageEncoding undeclared) {
    if (!facts.nonAscii)
        return undeclared;
    if (facts.wellFormedUtf8)
        return PageEncoding::Utf8;
    return undeclared == PageEncoding::EucJp ? PageEncoding::EucJp : PageEncoding::Cp932;
}

EncodingSign decidePageEncoding(std::string_view bytes, PageEncoding undeclared) {
    EncodingSign sign = encodingSignOf(bytes);
    if (sign.kind != Kind::Undeclared)
        return sign;
    Utf8Scan scan;
    // The scan covers the whole page and not just the bytes searched for a declaration, since the
    // first character outside ASCII may come late, and a cut through a character would look
    // ill-formed.
    scan.feed(bytes);
    // The guess comes back as a written sign like a declared one, so callers cannot tell from
    // `kind` that the page declared nothing.
    return writtenSign(undeclaredPageEncoding({scan.wellFormed(), scan.sawNonAscii()}, undeclared));
}

} // namespace text
