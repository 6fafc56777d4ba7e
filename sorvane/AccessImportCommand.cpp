/*
 * Turns the command's arguments into a request, has the import carry it out and puts the result
 * into words. `parse` refuses a faulty argument before the import is called, so a usage mistake
 * changes nothing in the store. The totals go to `out`; errors, unmapped paths and rows left out
 * go to `err`, with text from files and arguments escaped for the terminal. The exit status
 * follows from the same summary that the lines are made from.
 */
#include "AccessImportCommand.h"

#include "CommandLine.h"
#include "TerminalText.h"

#include "access/AccessFile.h"
#include "access/AccessImport.h"

namespace sorvane {

namespace {

struct ImportRequest {
    std::string file;
    accessdb::AccessImportSettings settings;
};

/// The request that `arguments` make, or nothing after saying on `err` what is wrong with them.
std::optional<ImportRequest> parse(const std::vector<std::string>& arguments, std::ostream& err) {
    // The first argument is --import-access itself, so the file is the second and the options
    // begin at the third.
    if (arguments.size() < 2) {
        err << "sorvane: --import-access needs the Access file; see sorvane --help\n";
        return std::nullopt;
    }
    ImportRequest request{arguments[1], {}};
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (arguments[i] == "--into-existing") {
            request.settings.intoExisting = true;
            continue;
        }
        // A --map that ends the arguments is refused here too, which makes the step to the next
        // argument below stay in range.
        if (arguments[i] != "--map" || i + 1 == arguments.size()) {
            err << "sorvane: unknown arguments; see sorvane --help\n";
            return std::nullopt;
        }
        const std::string& mapping = arguments[++i];
        // The first '=' divides the mapping, so the folder may hold further ones but the prefix
        // none. In `C:\web=/srv/web` it stands at 6, giving the prefix `C:\web` and the folder
        // `/srv/web`.
        std::size_t equals = mapping.find('=');
        // The folder stands in for the prefix in stored paths, which must not depend on where
        // a later run is started.
        if (equals == 0 || equals == std::string::npos || equals + 1 == mapping.size() || mapping[equals + 1] != '/') {
            err << "sorvane: --map needs WINDOWS_PREFIX=FOLDER with an absolute FOLDER, not \""
                << escapedForTerminal(mapping) << "\"\n";
            return std::nullopt;
        }
        // Mappings are kept in the order given, and a repeated prefix is not filtered out here.
        request.settings.mappings.push_back({mapping.substr(0, equals), mapping.substr(equals + 1)});
    }
    return request;
}

// Names on `err` first the paths that no prefix matched, which were imported all the same, then
// the rows that were not brought over because their name was taken.
void sayWhatWasNamed(const accessdb::AccessImportSummary& summary, std::ostream& err) {
    using LeftOut = accessdb::AccessImportSummary::LeftOut;
    for (const auto& path : summary.unmapped) {
        err << "sorvane: not mapped: " << (path.contentFile ? "the content file " : "the folder ")
            << escapedForTerminal(path.path) << " of list \"" << escapedForTerminal(path.listName)
            << "\" matches no --map prefix; imported as " << escapedForTerminal(path.imported) << "\n";
    }
    for (const auto& row : summary.leftOut) {
        // What the name belongs to depends on the kind: the list for a list or folder row, the
        // batch for a batch or member row. `detail` then holds the folder's path or the member
        // list's name.
        const std::string name = escapedForTerminal(row.name);
        switch (row.kind) {
        case LeftOut::Kind::List:
            err << "sorvane: left out: list \"" << name << "\", the store has a list of that name\n";
            break;
        case LeftOut::Kind::Folder:
            err << "sorvane: left out: folder " << escapedForTerminal(row.detail) << " of list \"" << name
                << "\", the store has a list of that name\n";
            break;
        case LeftOut::Kind::Batch:
            err << "sorvane: left out: batch \"" << name << "\", the store has a batch of that name\n";
            break;
        case LeftOut::Kind::Member:
            err << "sorvane: left out: list \"" << escapedForTerminal(row.detail) << "\" in batch \"" << name
                << "\", the store has a batch of that name\n";
            break;
        }
    }
}

} // namespace

int runImportAccessCommand(const std::vector<std::string>& arguments, const files::ProgramFolder& programFolder,
                           std::ostream& out, std::ostream& err) {
    auto request = parse(arguments, err);
    if (!request)
        return kExitUsage;
    auto imported = accessdb::importAccessFile(request->file, programFolder, request->settings);
    if (auto* error = std::get_if<accessdb::AccessError>(&imported)) {
        err << "sorvane: " << escapedForTerminal(error->describe()) << "\n";
        // These two problems may come from an Access file lying where the store belongs. The
        // signature is looked at before saying so, since an ordinary existing store can give the
        // same problem.
        if ((error->problem == accessdb::AccessProblem::StoreUnusable ||
             error->problem == accessdb::AccessProblem::StoreExists) &&
            accessdb::hasAccessSignature(programFolder.file(files::kStoreFileName)))
            err << "sorvane: " << escapedForTerminal(programFolder.file(files::kStoreFileName))
                << " is itself an Access file: move it aside (say, to data.mdb.access) and import it from there\n";
        // A failed import gives the same status as wrong arguments.
        return kExitUsage;
    }
    const auto& summary = std::get<accessdb::AccessImportSummary>(imported);
    out << "imported from " << escapedForTerminal(request->file) << ": " << summary.lists << " lists, "
        << summary.folders << " folders, " << summary.batches << " batches, " << summary.members << " members\n";
    sayWhatWasNamed(summary, err);
    // Unmapped paths or rows left out change only the status; what was imported stays imported.
    return summary.namesSomething() ? kExitIncomplete : kExitDone;
}

} // namespace sorvane
