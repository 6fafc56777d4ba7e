/*
 * Passes the number to the store's Japanese wording and converts the result to a QString.
 */
#include "ErrorText.h"

#include "store/FileError.h"

namespace platform {

QString describeError(int error) {
    return QString::fromStdString(store::describeErrorInJapanese(error));
}

} // namespace platform
