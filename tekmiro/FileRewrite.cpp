#include "FileRewrite.h"

#include "BlockSplit.h"
#include "Messages.h"
#include "NumericText.h"

#include "store/Cp932.h"
#include "store/FileReplacement.h"
#include "store/LineReader.h"
#include "store/LineWriter.h"
#include "store/PinnedFile.h"

#include <variant>
#include <vector>

namespace tekmiro {

namespace {

using Lines = std::vector<std::string>;
using Option = RewriteRefusal::Option;

std::string_view optionName(Option option) {
    switch (option) {
    case Option::Title:
        return "TITLEタグ";
    case Option::BodyTag:
        return "BODYタグ";
    case Option::Block1:
        return "挿入行１の内容";
    case Option::Block2:
        return "挿入行２の内容";
    }
    return "";
}

/// The line before which a block goes, when the text names one: "0" and texts that are not
/// numeric name none.
std::optional<double> insertionLine(const std::string& text) {
    if (text == "0")
        return std::nullopt;
    return numericValue(text);
}

/// A page read whole, still open, so that its replacement goes to the very file that was read.
struct ReadPage {
    store::PinnedFile pinned;
    store::LineReader reader;
    Lines lines;
};

/// Every line of the file at `path`, as raw bytes. Reading the whole file before anything is
/// written means a read failure leaves every file alone, and a current file that is itself the
/// new-version scratch file is read before it is emptied. A link is not followed.
std::variant<ReadPage, store::FileError> readLines(const std::string& path) {
    store::FolderOpener folders;
    auto opened = store::openPinned(path, folders);
    if (auto* error = std::get_if<store::FileError>(&opened))
        return *error;
    auto& [pinned, file] = std::get<store::OpenedPinnedFile>(opened);
    ReadPage page{pinned, store::LineReader::adopt(std::move(file), path, pinned.status), {}};
    while (!page.reader.atEnd())
        page.reader.readLine(page.lines.emplace_back());
    if (page.reader.error() != 0)
        return store::FileError{path, page.reader.error()};
    return page;
}

/// The texts of an update in code page 932, checked before anything is written.
struct EncodedTexts {
    std::string titleLine;
    std::string bodyTag;
    Lines block1;
    Lines block2;
};

class Encoder {
public:
    /// `text` in code page 932; false, with the refusal kept, when a character does not fit.
    bool encode(std::string_view text, Option option, std::string& bytes) {
        auto encoded = store::Cp932::table().encode(text);
        if (encoded.unencodable) {
            refusal = RewriteRefusal{RewriteRefusal::Kind::NotEncodable, option, *encoded.unencodable, {}, 0};
            return false;
        }
        bytes = std::move(encoded.bytes);
        return true;
    }

    bool encodeBlock(std::string_view text, Option option, Lines& lines) {
        for (const std::string& line : splitBlock(text)) {
            if (!encode(line, option, lines.emplace_back()))
                return false;
        }
        return true;
    }

    std::optional<RewriteRefusal> refusal;
};

/// Writes the new version line by line while reading the old one, keeping the line counter: the
/// number of the next line of the old version, `next_ + 1`.
class NewVersion {
public:
    NewVersion(const Lines& old, store::LineWriter& out) : old_(old), out_(out) {}

    /// Drops the lines before line `startLine`.
    void startAt(long startLine) {
        while (next_ < old_.size() && static_cast<long>(next_) + 1 < startLine)
            ++next_;
    }

    /// Copies the lines numbered from the counter up to `line` - 1.
    void copyBefore(double line) {
        while (next_ < old_.size() && static_cast<double>(next_ + 1) <= line - 1.0)
            out_.writeLine(old_[next_++]);
    }

    void copyRest() {
        while (next_ < old_.size())
            out_.writeLine(old_[next_++]);
    }

    void write(std::string_view line) { out_.writeLine(line); }

    void write(const Lines& lines) {
        for (const std::string& line : lines)
            out_.writeLine(line);
    }

private:
    const Lines& old_;
    store::LineWriter& out_;
    std::size_t next_ = 0;
};

RewriteRefusal fileRefusal(RewriteRefusal::Kind kind, const store::FileError& error) {
    return RewriteRefusal{kind, Option::Title, 0, error.path, error.error};
}

} // namespace

std::string RewriteRefusal::message() const {
    switch (kind) {
    case Kind::StartLineOutOfRange:
        return std::string(kStartLineRangeMessage);
    case Kind::NotEncodable:
        return notEncodableMessage(optionName(option), character);
    case Kind::ScratchNotWritable:
        return scratchNotWritableMessage(path, error);
    case Kind::FileUnreadable:
        return fileUnreadableMessage(path, error);
    case Kind::FileNotReplaced:
        return fileNotReplacedMessage(path, error);
    }
    return {};
}

FileRewrite::FileRewrite(ScratchFiles scratch)
    : scratch_(std::move(scratch)), temporaryNames_(scratch_.programFolder) {}

std::optional<RewriteRefusal> FileRewrite::rewrite(const RewriteSettings& settings, const std::string& path) const {
    using Kind = RewriteRefusal::Kind;

    std::optional<long> startLine;
    if (settings.startLineOn) {
        if (auto value = numericValue(settings.startLine)) {
            auto line = toInteger16(*value);
            if (!line)
                return RewriteRefusal{Kind::StartLineOutOfRange, Option::Title, 0, {}, 0};
            startLine = *line;
        }
    }
    std::optional<double> insertion1 = settings.insertion1On ? insertionLine(settings.insertion1Line) : std::nullopt;
    std::optional<double> insertion2 = settings.insertion2On ? insertionLine(settings.insertion2Line) : std::nullopt;

    // Both blocks are checked even with their insertion off, since both block files are written.
    EncodedTexts texts;
    Encoder encoder;
    if ((settings.titleOn &&
         !encoder.encode("<TITLE>" + settings.title + "</TITLE>", Option::Title, texts.titleLine)) ||
        (settings.bodyTagOn && !encoder.encode(settings.bodyTag, Option::BodyTag, texts.bodyTag)) ||
        !encoder.encodeBlock(settings.block1, Option::Block1, texts.block1) ||
        !encoder.encodeBlock(settings.block2, Option::Block2, texts.block2))
        return encoder.refusal;

    if (auto failure = writeBlockFile(scratch_.block1, texts.block1))
        return fileRefusal(Kind::ScratchNotWritable, *failure);
    if (auto failure = writeBlockFile(scratch_.block2, texts.block2))
        return fileRefusal(Kind::ScratchNotWritable, *failure);

    auto read = readLines(path);
    if (auto* error = std::get_if<store::FileError>(&read))
        return fileRefusal(Kind::FileUnreadable, *error);
    auto& page = std::get<ReadPage>(read);
    const Lines& old = page.lines;

    auto created = store::LineWriter::create(scratch_.newVersion);
    if (auto* error = std::get_if<store::FileError>(&created))
        return fileRefusal(Kind::ScratchNotWritable, *error);
    auto& writer = std::get<store::LineWriter>(created);
    writer.setLineEnd(page.reader.lineEnd()); // the new lines too, so the page keeps one kind
    NewVersion out(old, writer);
    if (startLine)
        out.startAt(*startLine);
    if (settings.titleOn)
        out.write(texts.titleLine);
    if (settings.bodyTagOn)
        out.write(texts.bodyTag);
    if (settings.insertion1On) {
        if (insertion1)
            out.copyBefore(*insertion1);
        out.write(texts.block1);
    }
    if (settings.insertion2On) {
        if (insertion2)
            out.copyBefore(*insertion2);
        else if (settings.insertion2Line == "*")
            out.copyRest();
        out.write(texts.block2);
    }
    out.copyRest();
    if (auto failure = writer.close())
        return fileRefusal(Kind::ScratchNotWritable, *failure);

    if (auto failure = store::copyOver(scratch_.newVersion, page.pinned, page.reader.fd(), temporaryNames_))
        return RewriteRefusal{Kind::FileNotReplaced, Option::Title, 0, path, failure->error};
    return std::nullopt;
}

} // namespace tekmiro
