#pragma once

#include "ContentFile.h"
#include "ListCatalog.h"
#include "ListSettings.h"
#include "RunCounts.h"

#include "platform/Dialogs.h"
#include "platform/DropDownList.h"
#include "platform/FlexGrid.h"
#include "platform/HandlerGuard.h"
#include "platform/RichTextBox.h"

#include "files/FileError.h"
#include "files/ProgramFolder.h"
#include "files/ProgramFolderLock.h"
#include "history/HistoryRecorder.h"
#include "store/Store.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace sorvane {

class Form3;
class Form4;
class HistoryWindow;
class PreviewWindow;

/// The main window: the update lists, their fields, the folder grid and the update.
class Form1 : public QWidget {
public:
    Form1(store::Store& store, platform::Dialogs& dialogs, const files::ProgramFolder& programFolder);
    ~Form1() override;

    void listset();
    void textset();
    /// Runs the update of `settings` (the fields', or a batch's list), recording it into
    /// `history`, with this window's progress bar; the run's messages show above `messagesAbove`,
    /// and its pages are added to `counts`.
    bool renewal(const ListSettings& settings, const files::ProgramFolderLock& held, history::HistoryRecorder& history,
                 QWidget* messagesAbove, RunCounts& counts);
    /// What 更新 does: holds the program folder, runs the update, says when it is done.
    void runUpdate();
    void gridset();
    void celset(int row);

    /// Opens the name dialog for a new batch from the batch window.
    void openNameDialogForBatch(Form4& batchWindow);

    QLabel* Label1[6]{};                 ///< the captions of the fields
    platform::DropDownList* Combo1;      ///< the update list
    QPushButton* Command1;               ///< 新規: a new list, through the name dialog
    QPushButton* Command4;               ///< 削除: deletes the list
    QComboBox* Combo2;                   ///< the file type (extension)
    QLabel* Label2;                      ///< hidden: what the name dialog names (kNameForList, kNameForBatch)
    platform::FlexGrid* MSFlexGrid1;     ///< the list's folders and whether sub-folders count
    QPushButton* Command6;               ///< 追加: adds a folder
    QPushButton* Command7;               ///< 削除: deletes the current folder row
    QLineEdit* Text1;                    ///< the start code
    QPushButton* Command3;               ///< ">": chooses the content file
    QLineEdit* Text3;                    ///< the content file
    platform::RichTextBox* RichTextBox1; ///< the content: the lines that go between the codes
    QLineEdit* Text2;                    ///< the end code
    QProgressBar* ProgressBar1;          ///< the run's progress
    QPushButton* Command5;               ///< 一括更新: opens the batch window
    QPushButton* Command2;               ///< 更新: runs the update
    QPushButton* Command8;               ///< 確認: shows what the update would change
    QPushButton* Command9;               ///< 履歴: opens the history window
    QLabel* Label3;                      ///< the caption of Combo3
    QComboBox* Combo3;                   ///< the list's encoding for pages that declare none
    QLabel* Label4;                      ///< the encoding the content file was read in

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void nameControls();
    void Combo1_Click();
    void Combo2_LostFocus();
    void Text1_LostFocus();
    void Text2_LostFocus();
    void Command3_Click();
    void Command1_Click();
    void Command4_Click();
    void Command2_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();
    void Combo3_Click();

    void showContent(const ContentLoad& load);
    std::string selectedList() const { return Combo1->text().toStdString(); }
    /// The list as the fields show it, which is what an update runs on.
    ListSettings shownSettings() const;

    store::Store& store_;
    platform::Dialogs& dialogs_;
    const files::ProgramFolder& programFolder_;
    ListCatalog catalog_;
    platform::HandlerGuard guard_;
    QString lastContentFile_;
    bool running_ = false;
    /// The content box as the last content file filled it, so that a refusal of its text can
    /// name the file's byte that shows as U+FFFD, or the file that was missing or could not be
    /// read, while the box is unchanged.
    struct {
        QString text;
        std::optional<ForeignByte> foreignByte;
        std::optional<std::string> missingFile;
        std::optional<text::PageEncoding> encoding; ///< where a file filled the box
        std::optional<files::FileError> unreadableFile;
    } loadedContent_;
    QPointer<Form3> nameDialog_;
    QPointer<Form4> batchWindow_;
    QPointer<PreviewWindow> previewWindow_;
    QPointer<HistoryWindow> historyWindow_;
};

} // namespace sorvane
