#include "CommandLine.h"

#include "AccessImportCommand.h"
#include "BatchCatalog.h"
#include "ConsoleRunSink.h"
#include "ListLoading.h"
#include "ReplacementRun.h"
#include "TerminalText.h"

#include "store/ProgramFolderLock.h"
#include "store/Store.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace sorvane {

namespace {

constexpr const char* kHelp =
    "Usage: sorvane [--init-store | --run-list NAME [--wait] | --run-batch NAME [--wait] | --where | --help]\n"
    "       sorvane --import-access FILE [--map WINDOWS_PREFIX=FOLDER ...] [--into-existing]\n"
    "\n"
    "Without arguments sorvane opens its window. With one of these it runs headless:\n"
    "\n"
    "  --init-store      create data.ini and an empty store data.mdb in the data folder\n"
    "                    (see --where) where they are missing; an existing data.mdb is never\n"
    "                    touched\n"
    "  --run-list NAME   run the stored update list NAME, exactly as picking it in the window\n"
    "                    and pressing the update button would: the extension, the start and end\n"
    "                    codes and the folders from the store, the content from the list's\n"
    "                    content file (empty when the list names none; a list whose content\n"
    "                    file is missing is refused)\n"
    "  --run-batch NAME  run every list that the stored batch NAME marks, top to bottom, exactly\n"
    "                    as choosing the batch in the batch window and pressing its update\n"
    "                    button would\n"
    "  --wait            when another run or update of this program folder is going on, wait\n"
    "                    for it to end instead of refusing at once\n"
    "  --import-access FILE\n"
    "                    make a new store in the data folder from the update lists, their\n"
    "                    folders and the batches of FILE, a data.mdb (Access) of the earlier\n"
    "                    Windows programs, which is only read; the paths of content files and\n"
    "                    folders become paths of this machine\n"
    "  --map WINDOWS_PREFIX=FOLDER\n"
    "                    with --import-access, may be repeated: paths that begin with\n"
    "                    WINDOWS_PREFIX (C:\\site, \\\\server\\share; case and the direction of\n"
    "                    the separators do not matter) begin with the absolute FOLDER instead,\n"
    "                    the longest prefix winning; every other \"\\\" becomes \"/\". A path that\n"
    "                    no prefix matches is named and imported with its \"\\\" turned to \"/\"\n"
    "  --into-existing   with --import-access, add to the existing store instead; lists and\n"
    "                    batches whose names it has already are named and left out\n"
    "  --where           print the folder that holds data.mdb, data.ini and the scratch files\n"
    "  --help            show this text\n"
    "\n"
    "Messages go to standard output, problems to standard error. Exit status:\n"
    "  0  every run completed and updated every file that had a block; an import\n"
    "     brought every row over and mapped every path\n"
    "  1  a run refused with a message (no codes, no file found, content that code\n"
    "     page 932 cannot hold, a content file that is missing) and changed no file of\n"
    "     its list\n"
    "  2  a usage error, a store that cannot be opened or written (missing, damaged,\n"
    "     read-only, in use by another program), another run or update of this\n"
    "     program folder going on (without --wait), no list or batch of that name, or\n"
    "     an Access file that cannot be imported (not an Access file, damaged,\n"
    "     unreadable); an import that fails leaves the store as it was\n"
    "  3  the runs completed but some files or folders could not be handled; they are\n"
    "     named on standard error and were left as they were; or an import named paths\n"
    "     that no --map prefix matched or rows that it left out\n";

/// The fields of the main window that a run reads, as the command line keeps them.
class HeadlessWindow {
public:
    HeadlessWindow(store::Store& store, const store::ProgramFolder& programFolder, const store::ProgramFolderLock& held,
                   std::ostream& out, std::ostream& err)
        : store_(store), programFolder_(programFolder), held_(held), catalog_(store), sink_(out, err), err_(err) {}

    enum class Pick { Loaded, NoSuchList, ContentUnreadable };

    /// Picks the list `name` as the window's list box would. A content file that exists but
    /// cannot be read keeps the list from running: headless, nobody would see what it ran with.
    Pick pick(const std::string& name) {
        auto loaded = loadList(catalog_, name);
        if (!loaded)
            return Pick::NoSuchList;
        const ContentLoad& content = loaded->content;
        if (content.error) {
            err_ << "sorvane: list \"" << escapedForTerminal(name) << "\" not run, cannot read its content file "
                 << escapedForTerminal(content.error->path) << ": " << content.error->cause() << "\n";
            return Pick::ContentUnreadable;
        }
        settings_ = {loaded->startCode, loaded->endCode,    content.content->text,
                     loaded->extension, loaded->folderRows, content.content->foreignByte,
                     content.missing};
        return Pick::Loaded;
    }

    bool renewal() {
        ReplacementRun run(store_, programFolder_, held_, sink_);
        return run.renewal(settings_);
    }

    bool hadProblems() const { return sink_.hadProblems(); }

private:
    store::Store& store_;
    const store::ProgramFolder& programFolder_;
    const store::ProgramFolderLock& held_;
    ListCatalog catalog_;
    ConsoleRunSink sink_;
    std::ostream& err_;
    ListSettings settings_;
};

int finished(bool refused, const HeadlessWindow& window, std::ostream& out) {
    out << "更新終了！！\n";
    if (refused)
        return kExitRefused;
    return window.hadProblems() ? kExitIncomplete : kExitDone;
}

int runList(store::Store& store, const std::string& name, const store::ProgramFolder& programFolder,
            const store::ProgramFolderLock& held, std::ostream& out, std::ostream& err) {
    HeadlessWindow window(store, programFolder, held, out, err);
    switch (window.pick(name)) {
    case HeadlessWindow::Pick::NoSuchList:
        err << "sorvane: there is no update list named \"" << escapedForTerminal(name) << "\"\n";
        return kExitUsage;
    case HeadlessWindow::Pick::ContentUnreadable:
        return kExitUsage;
    case HeadlessWindow::Pick::Loaded:
        break;
    }
    if (!window.renewal())
        return kExitRefused;
    return finished(false, window, out);
}

int runBatch(store::Store& store, const std::string& name, const store::ProgramFolder& programFolder,
             const store::ProgramFolderLock& held, std::ostream& out, std::ostream& err) {
    BatchCatalog batches(store);
    auto names = batches.batchNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        err << "sorvane: there is no batch named \"" << escapedForTerminal(name) << "\"\n";
        return kExitUsage;
    }
    std::vector<ListEntry> rows = batches.lists();
    std::vector<bool> marked = markedRows(rows, batches.members(name));
    HeadlessWindow window(store, programFolder, held, out, err);
    bool refused = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!marked[row])
            continue;
        switch (window.pick(rows[row].name)) {
        case HeadlessWindow::Pick::Loaded:
            refused = !window.renewal() || refused;
            break;
        case HeadlessWindow::Pick::ContentUnreadable:
            refused = true;
            break;
        case HeadlessWindow::Pick::NoSuchList:
            break;
        }
    }
    return finished(refused, window, out);
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, const store::ProgramFolder& programFolder,
                   std::ostream& out, std::ostream& err) {
    try {
        if (arguments.size() == 1 && arguments[0] == "--help") {
            out << kHelp;
            return kExitDone;
        }
        if (arguments[0] == "--import-access")
            return runImportAccessCommand(arguments, programFolder, out, err);
        std::vector<std::string> words = arguments;
        auto wait = std::find(words.begin(), words.end(), "--wait");
        const bool waiting = wait != words.end();
        if (waiting)
            words.erase(wait);
        if (words.size() != 2 || (words[0] != "--run-list" && words[0] != "--run-batch")) {
            err << "sorvane: unknown arguments; see sorvane --help\n";
            return kExitUsage;
        }
        auto acquired = store::ProgramFolderLock::acquire(
            programFolder, waiting ? store::ProgramFolderLock::Wait::UntilFree : store::ProgramFolderLock::Wait::No);
        if (auto* refusal = std::get_if<store::LockRefusal>(&acquired)) {
            if (refusal->heldElsewhere)
                err << "sorvane: another run or update of the program folder " << escapedForTerminal(refusal->folder)
                    << " is going on; nothing was done (add --wait to wait for it)\n";
            else
                err << "sorvane: cannot hold the program folder " << escapedForTerminal(refusal->folder) << ": "
                    << std::strerror(refusal->error) << "\n";
            return kExitUsage;
        }
        const auto& held = std::get<store::ProgramFolderLock>(acquired);
        auto opened = store::Store::open(programFolder);
        if (auto* error = std::get_if<store::StoreOpenError>(&opened)) {
            err << "sorvane: " << error->describe() << "\n";
            return kExitUsage;
        }
        auto& store = std::get<store::Store>(opened);
        if (words[0] == "--run-list")
            return runList(store, words[1], programFolder, held, out, err);
        return runBatch(store, words[1], programFolder, held, out, err);
    } catch (const store::StoreError& error) {
        err << "sorvane: " << error.what() << "\n";
        return kExitUsage;
    }
}

} // namespace sorvane
