#include "CommandLine.h"

#include "ConsoleRunSink.h"
#include "ContentFile.h"
#include "ReplacementRun.h"
#include "ListCatalog.h"

#include "store/InitStoreCommand.h"
#include "store/Store.h"

namespace sorvane {

namespace {

constexpr const char* kHelp =
    "Usage: sorvane [--init-store | --run-list NAME | --help]\n"
    "\n"
    "Without arguments sorvane opens its window. With one of these it runs headless:\n"
    "\n"
    "  --init-store     create data.ini and an empty store data.mdb in the program's\n"
    "                   folder where they are missing; an existing data.mdb is never touched\n"
    "  --run-list NAME  run the stored update list NAME, exactly as picking it in the window\n"
    "                   and pressing the update button would: the extension, the start and end\n"
    "                   codes and the folders from the store, the content from the list's\n"
    "                   content file (empty when there is none)\n"
    "  --help           show this text\n"
    "\n"
    "Messages go to standard output, problems to standard error. Exit status:\n"
    "  0  the run completed and updated every file that had a block\n"
    "  1  the run refused with a message (no codes, no file found, content that code\n"
    "     page 932 cannot hold) and changed no file\n"
    "  2  a usage error, a store that cannot be opened, or no list of that name\n"
    "  3  the run completed but some files or folders could not be handled; they are\n"
    "     named on standard error and were left as they were\n";

int runList(const std::string& name, const store::ProgramFolder& programFolder, std::ostream& out,
            std::ostream& err) {
    auto opened = store::Store::open(programFolder);
    if (auto* error = std::get_if<store::StoreOpenError>(&opened)) {
        err << "sorvane: " << error->describe() << "\n";
        return kExitUsage;
    }
    auto& store = std::get<store::Store>(opened);

    ListCatalog catalog(store);
    auto list = catalog.list(name);
    if (!list) {
        err << "sorvane: there is no update list named \"" << name << "\"\n";
        return kExitUsage;
    }
    ListSettings settings;
    settings.extension = list->extension;
    settings.startCode = list->startCode;
    settings.endCode = list->endCode;
    if (list->contentPath) {
        auto content = loadContentFile(*list->contentPath);
        if (auto* error = std::get_if<store::FileError>(&content)) {
            err << "sorvane: cannot read the content file " << error->path << ": " << error->cause() << "\n";
            return kExitUsage;
        }
        settings.content = std::get<std::optional<std::string>>(content).value_or(std::string());
    }
    settings.folderRows = catalog.folderRows(name);

    ConsoleRunSink sink(out, err);
    ReplacementRun run(store, programFolder, sink);
    if (!run.renewal(settings))
        return kExitRefused;
    out << "更新終了！！\n";
    return sink.hadProblems() ? kExitIncomplete : kExitDone;
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, const store::ProgramFolder& programFolder,
                   std::ostream& out, std::ostream& err) {
    try {
        if (arguments.size() == 1 && arguments[0] == "--help") {
            out << kHelp;
            return kExitDone;
        }
        if (arguments.size() == 1 && arguments[0] == "--init-store")
            return store::runInitStoreCommand(programFolder, out, err);
        if (arguments.size() == 2 && arguments[0] == "--run-list")
            return runList(arguments[1], programFolder, out, err);
        err << "sorvane: unknown arguments; see sorvane --help\n";
        return kExitUsage;
    } catch (const store::StoreError& error) {
        err << "sorvane: " << error.what() << "\n";
        return kExitUsage;
    }
}

} // namespace sorvane
