#pragma once

#include "Dialogs.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace platform {

/// Why `typed` cannot stand for a drive or share: not a full path, not there, not a folder;
/// nothing for a folder of this machine or an empty text.
std::optional<QString> prefixFolderProblem(const QString& typed);

/// Asks, for each Windows drive or share that the paths of an earlier data file begin with, the
/// folder of this machine that stands for it. One row per root: the root, the folder
/// (`Folder0`, `Folder1`, ..., typed or picked), a button that picks it (`Browse0`, ...) and
/// one that empties it (`Clear0`, ...); `OkButton`, which first checks every folder typed, and
/// `CancelButton` (or Escape) close it.
class PrefixFolderDialog : public QDialog {
    Q_OBJECT

public:
    PrefixFolderDialog(const std::vector<std::string>& roots, Dialogs& dialogs, QWidget* parent = nullptr);

    /// The roots given a folder, each with its folder.
    std::vector<accessdb::PrefixMapping> mappings() const;

    void accept() override;

private:
    Dialogs& dialogs_;
    std::vector<std::string> roots_;
    std::vector<QLineEdit*> folders_;
};

} // namespace platform
