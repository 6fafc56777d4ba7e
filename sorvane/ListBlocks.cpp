#include "ListBlocks.h"

#include "ContentLines.h"
#include "RunPreparation.h"

#include "text/PageCodecs.h"
#include "text/Utf8Text.h"

#include <algorithm>

namespace sorvane {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// The first character of `text` that is not ASCII.
char32_t firstNonAscii(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t ch = text::nextCodePoint(text, pos);
        if (ch >= 0x80)
            return ch;
    }
    return 0;
}

BlocksInEncoding blocksIn(const ListSettings& settings, const std::vector<std::string>& lines,
                          const text::TextCodec& codec) {
    BlocksInEncoding result{Blocks{LineMatcher(settings.startCode, codec), LineMatcher(settings.endCode, codec), {}},
                            std::nullopt, std::nullopt};
    for (const LineMatcher* code : {&result.blocks.start, &result.blocks.end}) {
        if (code->unencodable() && *code->unencodable() != kReplacementCharacter && !result.codeCharacter)
            result.codeCharacter = code->unencodable();
    }
    for (const std::string& line : lines) {
        auto encoded = codec.encode(line);
        if (encoded.unencodable) {
            result.contentCharacter = encoded.unencodable;
            result.blocks.contentBytes.clear();
            break;
        }
        result.blocks.contentBytes.push_back(std::move(encoded.bytes));
    }
    return result;
}

/// Pages of an encoding we do not write take the codes and content as bytes, which only plain
/// ASCII makes the same text in every such encoding.
BlocksInEncoding asciiOnlyBlocks(const ListSettings& settings, const std::vector<std::string>& lines) {
    BlocksInEncoding result = blocksIn(settings, lines, text::Utf8Text::codec());
    for (const std::string* code : {&settings.startCode, &settings.endCode}) {
        if (!isAscii(*code) && !result.codeCharacter)
            result.codeCharacter = firstNonAscii(*code);
    }
    for (const std::string& line : lines) {
        if (!isAscii(line)) {
            result.contentCharacter = firstNonAscii(line);
            result.blocks.contentBytes.clear();
            break;
        }
    }
    return result;
}

} // namespace

std::optional<ListBlocks> ListBlocks::of(const ListSettings& settings, RunSink& sink) {
    if (settings.startCode.empty() || settings.endCode.empty()) {
        sink.message(std::string(kNoCodesMessage), std::string(kMessageTitle));
        return std::nullopt;
    }
    if (settings.missingContentFile) {
        sink.contentFileMissing(*settings.missingContentFile);
        return std::nullopt;
    }
    if (settings.unreadableContentFile) {
        sink.contentFileUnreadable(settings.unreadableContentFile->path, settings.unreadableContentFile->error);
        return std::nullopt;
    }
    const std::vector<std::string> lines = splitContent(settings.content);
    // A byte that the content file's encoding does not define shows as U+FFFD, which no page is
    // to be given: the file itself is at fault, for every page alike.
    if (settings.contentForeignByte) {
        for (const std::string& line : lines) {
            if (line.find("\xEF\xBF\xBD") != std::string::npos) {
                sink.contentHasForeignByte(*settings.contentForeignByte);
                return std::nullopt;
            }
        }
    }
    std::array<BlocksInEncoding, 3> inEncoding{
        blocksIn(settings, lines, text::codecFor(text::PageEncoding::Cp932)),
        blocksIn(settings, lines, text::codecFor(text::PageEncoding::Utf8)),
        blocksIn(settings, lines, text::codecFor(text::PageEncoding::EucJp)),
    };
    return ListBlocks(std::move(inEncoding), asciiOnlyBlocks(settings, lines), settings.undeclaredEncoding,
                      isAscii(settings.startCode) && isAscii(settings.endCode));
}

const std::vector<std::string>& ListBlocks::scratchContent() const {
    const BlocksInEncoding& own = in(undeclared_);
    return own.contentCharacter ? in(text::PageEncoding::Utf8).blocks.contentBytes : own.blocks.contentBytes;
}

} // namespace sorvane
