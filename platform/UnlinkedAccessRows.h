#pragma once

#include "access/AccessImport.h"

#include <QString>
#include <QStringList>

namespace platform {

/// The rows of an earlier data file that refer to nothing and so do nothing once brought over:
/// a folder row whose list is not in the file, a batch member that names no list or no batch.
/// Each in the words of the conversion's summary.
QStringList unlinkedAccessRows(const accessdb::AccessStoreRows& rows);

} // namespace platform
