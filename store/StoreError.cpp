/*
 * Builds the message for a held program folder and keeps its path for callers.
 */
#include "StoreError.h"

namespace store {

ProgramFolderBusy::ProgramFolderBusy(const std::string& folder)
    : StoreError("another run or update of the program folder " + folder +
                 " is going on; nothing was done: try again when it has finished"),
      folder_(folder) {}

} // namespace store
