#pragma once

#include "Dialogs.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;

namespace platform {

/// Asks, for each Windows drive or share that the paths of an earlier data file begin with, the
/// folder of this machine that stands for it. One row per root: the root, the chosen folder
/// (`Folder0`, `Folder1`, ...) and a button that picks it (`Browse0`, ...); `OkButton` and
/// `CancelButton` close it.
class PrefixFolderDialog : public QDialog {
    Q_OBJECT

public:
    PrefixFolderDialog(const std::vector<std::string>& roots, Dialogs& dialogs, QWidget* parent = nullptr);

    /// The roots given a folder, each with its folder.
    std::vector<store::PrefixMapping> mappings() const;

private:
    std::vector<std::string> roots_;
    std::vector<QLineEdit*> folders_;
};

} // namespace platform
