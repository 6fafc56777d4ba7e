#include "LineMatcher.h"

#include "store/Cp932.h"

#include <algorithm>

namespace sorvane {

LineMatcher::LineMatcher(std::string_view code)
    // A code typed on Linux may hold another code point for a JIS character than the page
    // decodes to (U+301C for U+FF5E); in the decoded forms they compare equal.
    : code_(store::Cp932::table().inDecodedForms(code)), lengthDecides_(store::Cp932::table().widthIsUniform()) {
    auto encoded = store::Cp932::table().encode(code_);
    if (!encoded.unencodable)
        encoded_ = std::move(encoded.bytes);
    // A byte that is not UTF-8 counts as one character; no line decodes to it anyway.
    for (std::size_t pos = 0; pos < code_.size(); store::nextCodePoint(code_, pos))
        longestMatchingLine_ += 2;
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
    return store::Cp932::table().decode(lineBytes) == code_;
}

} // namespace sorvane
