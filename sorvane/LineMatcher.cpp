#include "LineMatcher.h"

#include <algorithm>

namespace sorvane {

namespace {

/// The most bytes one character takes in `encoding`.
std::size_t widestCharacter(text::PageEncoding encoding) {
    switch (encoding) {
    case text::PageEncoding::Cp932:
        return 2;
    case text::PageEncoding::EucJp:
        return 3;
    case text::PageEncoding::Utf8:
        return 4;
    }
    return 4;
}

} // namespace

LineMatcher::LineMatcher(std::string_view code, const text::TextCodec& codec)
    // A code typed on Linux may hold another code point for a JIS character than the page
    // decodes to (U+301C for U+FF5E); in the decoded forms they compare equal.
    : codec_(&codec), code_(codec.inDecodedForms(code)), lengthDecides_(codec.widthIsUniform()) {
    auto encoded = codec.encode(code_);
    if (encoded.unencodable)
        unencodable_ = encoded.unencodable;
    else
        encoded_ = std::move(encoded.bytes);
    // A byte that is not UTF-8 counts as one character; no line decodes to it anyway.
    for (std::size_t pos = 0; pos < code_.size(); text::nextCodePoint(code_, pos))
        longestMatchingLine_ += widestCharacter(codec.encoding());
}

bool LineMatcher::matches(std::string_view lineBytes) const {
    if (encoded_) {
        if (lineBytes == *encoded_)
            return true;
        // Every character has encodings of one length only, so a line of another length
        // cannot decode to the code; and plain ASCII decodes to itself.
        if (lengthDecides_ && lineBytes.size() != encoded_->size())
            return false;
        if (std::all_of(lineBytes.begin(), lineBytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return false;
    }
    return codec_->decode(lineBytes) == code_;
}

} // namespace sorvane
