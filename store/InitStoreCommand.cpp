/*
 * Runs the store's initialization and reports the outcome: results go to `out` with status 0, a
 * `StoreError` to `err` with status 2.
 */
#include "InitStoreCommand.h"

#include "Store.h"

namespace store {

int runInitStoreCommand(std::string_view programName, const files::ProgramFolder& folder, std::ostream& out,
                        std::ostream& err) {
    try {
        store::StoreInitReport report = store::initializeStore(folder);
        if (report.createdSettings)
            out << "created " << folder.file(files::kSettingsFileName) << "\n";
        if (report.createdStore)
            out << "created " << folder.file(files::kStoreFileName) << "\n";
        // Only a store already there is mentioned; settings that were not created get no line.
        if (!report.createdStore)
            out << folder.file(files::kStoreFileName) << " exists; left as it is\n";
        return 0;
    } catch (const store::StoreError& error) {
        err << programName << ": " << error.what() << "\n";
        return 2;
    }
}

} // namespace store
