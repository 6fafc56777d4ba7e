#include "RunPreparation.h"

#include "ContentLines.h"

#include "collect/FileCollector.h"
#include "store/Cp932.h"

namespace sorvane {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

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

std::optional<Blocks> blocksOfList(const ListSettings& settings, RunSink& sink) {
    if (settings.startCode.empty() || settings.endCode.empty()) {
        sink.message(std::string(kNoCodesMessage), std::string(kMessageTitle));
        return std::nullopt;
    }
    if (settings.missingContentFile) {
        sink.contentFileMissing(*settings.missingContentFile);
        return std::nullopt;
    }
    Blocks blocks{LineMatcher(settings.startCode), LineMatcher(settings.endCode), {}};
    for (const std::string& line : splitContent(settings.content)) {
        auto encoded = store::Cp932::table().encode(line);
        if (encoded.unencodable) {
            if (*encoded.unencodable == kReplacementCharacter && settings.contentForeignByte)
                sink.contentHasForeignByte(*settings.contentForeignByte);
            else
                sink.contentNotEncodable(*encoded.unencodable);
            return std::nullopt;
        }
        blocks.contentBytes.push_back(std::move(encoded.bytes));
    }
    return blocks;
}

std::vector<std::string> collectPages(store::Store& store, const ListSettings& settings,
                                      const store::TemporaryNames* leftoversOf, std::vector<FileProblem>& problems) {
    auto roots = collectRoots(settings.folderRows, problems);
    for (const auto& folder :
         collect::collect(store, roots, collect::FilePattern("*." + settings.extension), leftoversOf))
        problems.push_back({FileProblem::Kind::FolderUnreadable, folder.path, folder.error});
    std::vector<std::string> pages;
    store::Cursor& files = store.OpenRecordset("SELECT 名称 FROM データ ;");
    while (!files.Eof()) {
        pages.push_back(files.text(0));
        files.MoveNext();
    }
    return pages;
}

bool refusedForNoPages(const std::vector<std::string>& pages, const std::vector<FileProblem>& problems, RunSink& sink) {
    if (!pages.empty())
        return false;
    sink.message(std::string(kNoFilesMessage), std::string(kMessageTitle));
    if (!problems.empty())
        sink.problems(problems);
    return true;
}

} // namespace sorvane
