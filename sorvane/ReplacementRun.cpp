#include "ReplacementRun.h"

#include "BlockRewrite.h"
#include "ContentLines.h"

#include "collect/FileCollector.h"
#include "store/Cp932.h"
#include "store/FileReplacement.h"
#include "store/PinnedFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <optional>

namespace sorvane {

namespace {

constexpr std::string_view kContentScratch = "dam.dat";
constexpr std::string_view kCopyScratch = "dum.dat";
constexpr char32_t kReplacementCharacter = 0xFFFD;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

/// Handles the collected files one by one. Each is opened once, without following a link, and
/// whatever is done to it afterwards goes through that descriptor and its folder's.
class FileRewriter {
public:
    FileRewriter(const Blocks& blocks, const store::ProgramFolder& programFolder, store::TemporaryNames& names,
                 std::vector<FileProblem>& problems)
        : blocks_(blocks), copyScratch_(programFolder.file(kCopyScratch)), names_(names), problems_(problems) {
        for (auto name : {kContentScratch, kCopyScratch}) {
            if (auto identity = identityOf(programFolder.file(name)))
                scratchFiles_.push_back(*identity);
        }
    }

    /// Most files are looked through once and left alone unless they hold a block; those that
    /// do are rewritten straight into their replacement.
    void rewrite(const std::string& path) {
        auto opened = open(path);
        if (!opened)
            return;
        auto& [pinned, reader] = *opened;
        if (!hasStartLine(reader, blocks_)) {
            if (reader.error() != 0)
                problems_.push_back({FileProblem::Kind::FileUnreadable, path, reader.error()});
            return;
        }
        if (!reader.rewind()) {
            problems_.push_back({FileProblem::Kind::FileUnreadable, path, reader.error()});
            return;
        }
        auto begun = store::FileReplacement::begin(pinned, reader.fd(), names_);
        if (auto* error = std::get_if<store::FileError>(&begun)) {
            problems_.push_back({FileProblem::Kind::FileNotReplaced, path, error->error});
            return;
        }
        auto& replacement = std::get<store::FileReplacement>(begun);
        if (report(path, rewriteBlocks(reader, blocks_, replacement.writer()), reader.error())) {
            if (auto failure = replacement.commit())
                problems_.push_back({FileProblem::Kind::FileNotReplaced, path, failure->error});
        }
    }

    /// The last file goes through the copy scratch file, which afterwards holds its rewritten
    /// copy whether or not it needed a change.
    void rewriteThroughScratch(const std::string& path) {
        auto opened = open(path);
        if (!opened)
            return;
        auto& [pinned, reader] = *opened;
        auto created = store::LineWriter::create(copyScratch_);
        if (auto* error = std::get_if<store::FileError>(&created)) {
            scratchUnwritable(path, error->error);
            return;
        }
        auto& copy = std::get<store::LineWriter>(created);
        BlockRewriteResult result = rewriteBlocks(reader, blocks_, copy);
        if (auto failure = copy.close()) {
            scratchUnwritable(path, failure->error);
            return;
        }
        if (report(path, result, reader.error())) {
            if (auto failure = store::copyOver(copyScratch_, pinned, reader.fd(), names_)) {
                if (failure->path == copyScratch_)
                    scratchUnwritable(path, failure->error);
                else
                    problems_.push_back({FileProblem::Kind::FileNotReplaced, path, failure->error});
            }
        }
    }

private:
    struct OpenedFile {
        store::PinnedFile pinned;
        store::LineReader reader;
    };

    std::optional<OpenedFile> open(const std::string& path) {
        auto opened = store::openPinned(path, folders_);
        if (auto* error = std::get_if<store::FileError>(&opened)) {
            auto kind = error->error == ELOOP ? FileProblem::Kind::LinkNotFollowed : FileProblem::Kind::FileUnreadable;
            problems_.push_back({kind, path, error->error});
            return std::nullopt;
        }
        auto& [pinned, file] = std::get<store::OpenedPinnedFile>(opened);
        // Reading and writing a scratch file of this very run at once would garble it.
        FileIdentity identity{pinned.status.st_dev, pinned.status.st_ino};
        for (const FileIdentity& scratch : scratchFiles_) {
            if (scratch == identity)
                return std::nullopt;
        }
        auto reader = store::LineReader::adopt(std::move(file), path, pinned.status);
        return OpenedFile{std::move(pinned), std::move(reader)};
    }

    void scratchUnwritable(const std::string& path, int error) {
        problems_.push_back({FileProblem::Kind::CopyScratchUnwritable, path, error, copyScratch_});
    }

    /// Records what keeps a file from its replacement; true when it is to be replaced.
    bool report(const std::string& path, BlockRewriteResult result, int readError) {
        switch (result) {
        case BlockRewriteResult::Replaced:
            return true;
        case BlockRewriteResult::NoBlock:
            return false;
        case BlockRewriteResult::Unterminated:
            problems_.push_back({FileProblem::Kind::Unterminated, path, 0});
            return false;
        case BlockRewriteResult::ReadFailed:
            problems_.push_back({FileProblem::Kind::FileUnreadable, path, readError});
            return false;
        }
        return false;
    }

    const Blocks& blocks_;
    std::string copyScratch_;
    store::TemporaryNames& names_;
    std::vector<FileProblem>& problems_;
    std::vector<FileIdentity> scratchFiles_;
    store::FolderOpener folders_;
};

/// The folders to collect from. A row without its final "/" names the same folder as with it;
/// a row that is not a full path would depend on where the program happened to start.
std::vector<collect::CollectRoot> collectRoots(const std::vector<FolderRow>& rows, std::vector<FileProblem>& problems) {
    std::vector<collect::CollectRoot> roots;
    for (const FolderRow& row : rows) {
        std::string path = row.path;
        if (!path.empty() && path.front() != '/') {
            problems.push_back({FileProblem::Kind::FolderNotAbsolute, path, 0});
            continue;
        }
        if (!path.empty() && path.back() != '/')
            path += '/';
        roots.push_back({std::move(path), row.includeWord != kThisFolderOnly});
    }
    return roots;
}

} // namespace

ReplacementRun::ReplacementRun(store::Store& store, const store::ProgramFolder& programFolder,
                               const store::ProgramFolderLock&, RunSink& sink)
    : store_(store), programFolder_(programFolder), sink_(sink), temporaryNames_(programFolder) {}

bool ReplacementRun::renewal(const ListSettings& settings) {
    const std::string title(kMessageTitle);
    store_.Execute("DELETE FROM データ ;");
    if (settings.startCode.empty() || settings.endCode.empty()) {
        sink_.message(std::string(kNoCodesMessage), title);
        return false;
    }

    if (settings.missingContentFile) {
        sink_.contentFileMissing(*settings.missingContentFile);
        return false;
    }

    Blocks blocks{LineMatcher(settings.startCode), LineMatcher(settings.endCode), {}};
    for (const std::string& line : splitContent(settings.content)) {
        auto encoded = store::Cp932::table().encode(line);
        if (encoded.unencodable) {
            if (*encoded.unencodable == kReplacementCharacter && settings.contentForeignByte)
                sink_.contentHasForeignByte(*settings.contentForeignByte);
            else
                sink_.contentNotEncodable(*encoded.unencodable);
            return false;
        }
        blocks.contentBytes.push_back(std::move(encoded.bytes));
    }
    std::string contentScratch = programFolder_.file(kContentScratch);
    auto created = store::LineWriter::create(contentScratch);
    std::optional<store::FileError> failure;
    if (auto* error = std::get_if<store::FileError>(&created)) {
        failure = *error;
    } else {
        auto& writer = std::get<store::LineWriter>(created);
        for (const std::string& line : blocks.contentBytes)
            writer.writeLine(line);
        failure = writer.close();
    }
    if (failure) {
        sink_.scratchNotWritable(failure->path, failure->error);
        return false;
    }

    std::vector<FileProblem> problems;
    auto roots = collectRoots(settings.folderRows, problems);
    for (const auto& folder :
         collect::collect(store_, roots, collect::FilePattern("*." + settings.extension), &temporaryNames_))
        problems.push_back({FileProblem::Kind::FolderUnreadable, folder.path, folder.error});

    store::Cursor& files = store_.OpenRecordset("SELECT 名称 FROM データ ;");
    if (files.Eof()) {
        sink_.message(std::string(kNoFilesMessage), title);
        if (!problems.empty())
            sink_.problems(problems);
        return false;
    }
    files.MoveLast();
    const long count = files.RecordCount();
    files.MoveFirst();
    sink_.progressRange(0, static_cast<int>(count));

    FileRewriter rewriter(blocks, programFolder_, temporaryNames_, problems);
    long done = 0;
    while (!files.Eof()) {
        std::string path = files.text(0);
        files.MoveNext();
        try {
            if (files.Eof())
                rewriter.rewriteThroughScratch(path);
            else
                rewriter.rewrite(path);
        } catch (const std::bad_alloc&) {
            // The file is left as it was (its replacement was never committed); the rest go on.
            problems.push_back({FileProblem::Kind::FileNotReplaced, path, ENOMEM});
        }
        sink_.progressValue(static_cast<int>(++done));
    }
    if (!problems.empty())
        sink_.problems(problems);
    return true;
}

} // namespace sorvane
