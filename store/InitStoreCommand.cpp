#include "InitStoreCommand.h"

#include "Store.h"

namespace store {

int runInitStoreCommand(std::string_view programName, const ProgramFolder& folder, std::ostream& out,
                        std::ostream& err) {
    try {
        StoreInitReport report = initializeStore(folder);
        if (report.createdSettings)
            out << "created " << folder.file(kSettingsFileName) << "\n";
        if (report.createdStore)
            out << "created " << folder.file(kStoreFileName) << "\n";
        if (!report.createdStore)
            out << folder.file(kStoreFileName) << " exists; left as it is\n";
        return 0;
    } catch (const StoreError& error) {
        err << programName << ": " << error.what() << "\n";
        return 2;
    }
}

} // namespace store
