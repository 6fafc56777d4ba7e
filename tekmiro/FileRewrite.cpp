#include "FileRewrite.h"

#include "BlockSplit.h"
#include "Messages.h"
#include "NumericText.h"

#include "files/FileBytes.h"
#include "files/FileReplacement.h"
#include "files/LineReader.h"
#include "files/LineWriter.h"
#include "files/PinnedFile.h"
#include "history/JapaneseWords.h"
#include "text/Cp932.h"
#include "text/DisplayPath.h"
#include "text/EncodingDeclaration.h"
#include "text/PageCodecs.h"
#include "text/TextCodec.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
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
    files::PinnedFile pinned;
    files::LineReader reader;
    Lines lines; ///< without the byte order mark
    files::FileBytes bytes;
    text::EncodingSign sign; ///< decided, never Undeclared
};

/// Every line of the file at `path`, as raw bytes, and the encoding that its bytes tell. Reading
/// the whole file before anything is written means a read failure leaves every file alone, and a
/// current file that is itself the new-version scratch file is read before it is emptied. A link
/// is not followed.
std::variant<ReadPage, files::FileError> readPage(const std::string& path, const std::vector<std::string>& roots) {
    files::FolderOpener folders(roots);
    auto opened = files::openPinned(path, folders);
    if (auto* error = std::get_if<files::FileError>(&opened))
        return *error;
    auto& [pinned, file] = std::get<files::OpenedPinnedFile>(opened);
    auto reader = files::LineReader::adopt(std::move(file), path, pinned.status);
    Lines lines;
    while (!reader.atEnd())
        reader.readLine(lines.emplace_back());
    if (reader.error() != 0)
        return files::FileError{path, reader.error()};
    auto whole = files::FileBytes::of(reader.fd(), path);
    if (auto* error = std::get_if<files::FileError>(&whole))
        return *error;
    auto& bytes = std::get<files::FileBytes>(whole);
    text::EncodingSign sign = text::decidePageEncoding(bytes.bytes(), text::PageEncoding::Cp932);
    if (const std::size_t mark = sign.byteOrderMark) {
        // A page of the mark alone holds no line; else the mark begins the first line.
        if (bytes.bytes().size() == mark)
            lines.clear();
        else if (!lines.empty() && lines.front().starts_with(bytes.bytes().substr(0, mark)))
            lines.front().erase(0, mark);
    }
    return ReadPage{pinned, std::move(reader), std::move(lines), std::move(bytes), std::move(sign)};
}

/// The texts of an update in the page's encoding, checked before anything is written.
struct EncodedTexts {
    std::string titleLine;
    std::string bodyTag;
    Lines block1;
    Lines block2;
};

class Encoder {
public:
    Encoder(const text::EncodingSign& sign, const std::string& path) : sign_(sign), path_(path) {}

    /// `text` in the page's encoding; false, with the refusal kept, when a character does not fit.
    bool encode(std::string_view text, Option option, std::string& bytes) {
        if (sign_.kind == text::EncodingSign::Kind::AsciiOnly) {
            // An encoding that keeps ASCII as ASCII takes ASCII text as it is, and nothing else.
            for (std::size_t at = 0; at < text.size(); ++at) {
                if (static_cast<unsigned char>(text[at]) >= 0x80)
                    return refuse(option, text::nextCodePoint(text, at), sign_.name);
            }
            bytes = text;
            return true;
        }
        const text::TextCodec& codec = text::codecFor(sign_.encoding);
        auto encoded = codec.encode(text);
        if (encoded.unencodable)
            return refuse(option, *encoded.unencodable, std::string(text::encodingName(codec.encoding())));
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

private:
    bool refuse(Option option, char32_t character, std::string encoding) {
        refusal = RewriteRefusal(RewriteRefusal::Kind::NotEncodable, option, character, path_, 0, std::move(encoding));
        return false;
    }

    const text::EncodingSign& sign_;
    const std::string& path_;
};

/// Writes the new version line by line while reading the old one, keeping the line counter: the
/// number of the next line of the old version, `next_ + 1`.
class NewVersion {
public:
    NewVersion(const Lines& old, files::LineWriter& out) : old_(old), out_(out) {}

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
    files::LineWriter& out_;
    std::size_t next_ = 0;
};

/// Keeps the old content of `page` in `history` with the fingerprint of the content replacing it,
/// and makes both durable before the page is replaced, so that no replaced page lacks its way back.
std::optional<files::FileError> keepInHistory(history::HistoryRecorder& history, const ReadPage& page,
                                              const files::ContentFingerprint& newContent) {
    auto kept = history.keepOld(page.pinned, page.reader.fd());
    if (auto* error = std::get_if<files::FileError>(&kept))
        return *error;
    history.record(page.pinned, std::get<std::string>(kept), newContent);
    if (int error = history.writeRecords())
        return files::FileError{history.folder(), error};
    if (syncfs(history.fileSystemFd()) != 0)
        return files::FileError{history.folder(), errno};
    return std::nullopt;
}

RewriteRefusal fileRefusal(RewriteRefusal::Kind kind, const files::FileError& error) {
    return RewriteRefusal(kind, Option::Title, 0, error.path, error.error);
}

/// The line numbers of an update, checked before any page is read.
struct UpdateLines {
    std::optional<long> startLine;
    std::optional<double> insertion1;
    std::optional<double> insertion2;
};

std::variant<UpdateLines, RewriteRefusal> updateLines(const RewriteSettings& settings) {
    UpdateLines lines;
    if (settings.startLineOn) {
        if (auto value = numericValue(settings.startLine)) {
            auto line = toInteger16(*value);
            if (!line)
                return RewriteRefusal(RewriteRefusal::Kind::StartLineOutOfRange);
            lines.startLine = *line;
        }
    }
    if (settings.insertion1On)
        lines.insertion1 = insertionLine(settings.insertion1Line);
    if (settings.insertion2On)
        lines.insertion2 = insertionLine(settings.insertion2Line);
    return lines;
}

/// The options of an update, checked and in the page's encoding, before anything is written.
struct PreparedUpdate {
    const RewriteSettings& settings;
    UpdateLines lines;
    std::string byteOrderMark; ///< written first, as the page began with it
    EncodedTexts texts;
};

std::variant<PreparedUpdate, RewriteRefusal> prepare(const RewriteSettings& settings, const UpdateLines& lines,
                                                     const ReadPage& page) {
    const text::EncodingSign& sign = page.sign;
    const std::string& path = page.reader.path();
    if (sign.kind == text::EncodingSign::Kind::NotWritten)
        return RewriteRefusal(RewriteRefusal::Kind::NotWritten, Option::Title, 0, path, 0, sign.name);
    PreparedUpdate prepared{settings, lines, std::string(page.bytes.bytes().substr(0, sign.byteOrderMark)), {}};

    // Both blocks are checked even with their insertion off, since both block files are written.
    EncodedTexts& texts = prepared.texts;
    Encoder encoder(sign, path);
    if ((settings.titleOn &&
         !encoder.encode("<TITLE>" + settings.title + "</TITLE>", Option::Title, texts.titleLine)) ||
        (settings.bodyTagOn && !encoder.encode(settings.bodyTag, Option::BodyTag, texts.bodyTag)) ||
        !encoder.encodeBlock(settings.block1, Option::Block1, texts.block1) ||
        !encoder.encodeBlock(settings.block2, Option::Block2, texts.block2))
        return *encoder.refusal;
    return prepared;
}

/// A page read whole and the update prepared for it.
struct PageUpdate {
    ReadPage page;
    PreparedUpdate update;
};

/// Checks the line numbers, reads the page (which must still hold `shownBefore`, where given) and
/// prepares the update in its encoding: all that comes before anything is written.
std::variant<PageUpdate, RewriteRefusal> readAndPrepare(const RewriteSettings& settings, const std::string& path,
                                                        std::optional<std::string_view> shownBefore,
                                                        const std::vector<std::string>& roots) {
    auto lines = updateLines(settings);
    if (auto* refusal = std::get_if<RewriteRefusal>(&lines))
        return *refusal;
    auto read = readPage(path, roots);
    if (auto* error = std::get_if<files::FileError>(&read))
        return fileRefusal(RewriteRefusal::Kind::FileUnreadable, *error);
    auto& page = std::get<ReadPage>(read);
    if (shownBefore && page.bytes.bytes() != *shownBefore)
        return RewriteRefusal(RewriteRefusal::Kind::ChangedSinceShown, Option::Title, 0, path);
    auto prepared = prepare(settings, std::get<UpdateLines>(lines), page);
    if (auto* refusal = std::get_if<RewriteRefusal>(&prepared))
        return *refusal;
    return PageUpdate{std::move(page), std::move(std::get<PreparedUpdate>(prepared))};
}

/// Writes the new version of `page` to `writer`, which is left open.
void writeNewVersion(const PreparedUpdate& update, const ReadPage& page, files::LineWriter& writer) {
    const RewriteSettings& settings = update.settings;
    writer.setLineEnd(page.reader.lineEnd()); // the new lines too, so the page keeps one kind
    writer.writeBytes(update.byteOrderMark);
    NewVersion out(page.lines, writer);
    if (update.lines.startLine)
        out.startAt(*update.lines.startLine);
    if (settings.titleOn)
        out.write(update.texts.titleLine);
    if (settings.bodyTagOn)
        out.write(update.texts.bodyTag);
    if (settings.insertion1On) {
        if (update.lines.insertion1)
            out.copyBefore(*update.lines.insertion1);
        out.write(update.texts.block1);
    }
    if (settings.insertion2On) {
        if (update.lines.insertion2)
            out.copyBefore(*update.lines.insertion2);
        else if (settings.insertion2Line == "*")
            out.copyRest();
        out.write(update.texts.block2);
    }
    out.copyRest();
}

} // namespace

std::string RewriteRefusal::message() const {
    switch (kind) {
    case Kind::StartLineOutOfRange:
        return std::string(kStartLineRangeMessage);
    case Kind::NotEncodable:
        return notEncodableMessage(optionName(option), character, encoding, path);
    case Kind::NotWritten:
        return notWrittenMessage(encoding, path);
    case Kind::ScratchNotWritable:
        return scratchNotWritableMessage(path, error);
    case Kind::FileUnreadable:
        return fileUnreadableMessage(path, error);
    case Kind::FileNotReplaced:
        return fileNotReplacedMessage(path, error);
    case Kind::HistoryUnwritable:
        return history::historyUnwritableMessage({path, error});
    case Kind::ChangedSinceShown:
        return changedSinceShownMessage(path);
    case Kind::Unchanged:
        return "更新後の内容が今の内容と同じため、ファイルには書き込みませんでした：" + text::displayPath(path);
    }
    return {};
}

FileRewrite::FileRewrite(ScratchFiles scratch)
    : scratch_(std::move(scratch)), temporaryNames_(scratch_.programFolder) {}

std::optional<RewriteRefusal> FileRewrite::rewrite(const RewriteSettings& settings, const std::string& path,
                                                   std::optional<std::string_view> shownBefore,
                                                   history::HistoryRecorder* history) const {
    using Kind = RewriteRefusal::Kind;
    auto read = readAndPrepare(settings, path, shownBefore, roots_);
    if (auto* refusal = std::get_if<RewriteRefusal>(&read))
        return *refusal;
    auto& [page, update] = std::get<PageUpdate>(read);

    // The block files take the page's encoding too, so they wait until it is known.
    if (auto failure = writeBlockFile(scratch_.block1, update.texts.block1))
        return fileRefusal(Kind::ScratchNotWritable, *failure);
    if (auto failure = writeBlockFile(scratch_.block2, update.texts.block2))
        return fileRefusal(Kind::ScratchNotWritable, *failure);

    auto created = files::LineWriter::create(scratch_.newVersion);
    if (auto* error = std::get_if<files::FileError>(&created))
        return fileRefusal(Kind::ScratchNotWritable, *error);
    auto& writer = std::get<files::LineWriter>(created);
    writer.compareWithOld();
    writer.comparison()->old(page.bytes.bytes());
    writeNewVersion(update, page, writer);
    if (auto failure = writer.close())
        return fileRefusal(Kind::ScratchNotWritable, *failure);
    if (writer.sameAsOld())
        return RewriteRefusal(Kind::Unchanged, Option::Title, 0, path);

    if (history) {
        if (auto failure = keepInHistory(*history, page, writer.fingerprint()))
            return fileRefusal(Kind::HistoryUnwritable, *failure);
    }
    if (auto failure = files::copyOver(scratch_.newVersion, page.pinned, page.reader.fd(), temporaryNames_))
        return RewriteRefusal(Kind::FileNotReplaced, Option::Title, 0, path, failure->error);
    return std::nullopt;
}

std::variant<RewritePreview, RewriteRefusal> FileRewrite::preview(const RewriteSettings& settings,
                                                                  const std::string& path) const {
    using Kind = RewriteRefusal::Kind;
    auto read = readAndPrepare(settings, path, std::nullopt, roots_);
    if (auto* refusal = std::get_if<RewriteRefusal>(&read))
        return *refusal;
    auto& [page, update] = std::get<PageUpdate>(read);

    // The new version goes where the update writes it, but into memory: the same writer, the
    // same bytes.
    const int memory = memfd_create("new version", MFD_CLOEXEC);
    if (memory < 0)
        return fileRefusal(Kind::FileUnreadable, {path, errno});
    files::LineWriter writer(files::FileHandle(memory), path);
    writeNewVersion(update, page, writer);
    if (auto failure = writer.flush())
        return fileRefusal(Kind::FileUnreadable, *failure);
    auto after = files::FileBytes::of(writer.fd(), path);
    if (auto* failed = std::get_if<files::FileError>(&after))
        return fileRefusal(Kind::FileUnreadable, *failed);
    // An encoding that is not written (ASCII text only) shows as code page 932, as pages always did.
    const text::TextCodec& codec = text::codecFor(
        page.sign.kind == text::EncodingSign::Kind::Written ? page.sign.encoding : text::PageEncoding::Cp932);
    return RewritePreview{path,
                          std::move(page.bytes),
                          std::move(writer),
                          std::move(std::get<files::FileBytes>(after)),
                          page.reader.lineEnd(),
                          &codec,
                          page.sign.byteOrderMark};
}

} // namespace tekmiro
