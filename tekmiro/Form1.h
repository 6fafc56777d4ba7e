#pragma once

#include "FileStepper.h"
#include "MessageSink.h"

#include "platform/Dialogs.h"
#include "platform/HandlerGuard.h"
#include "platform/LinePreview.h"
#include "platform/RichTextBox.h"

#include "files/ProgramFolder.h"
#include "store/Store.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string_view>

namespace tekmiro {

class UpdatePreviewWindow;

/// The stepping window: choose a root folder, collect its pages, step through them with a
/// numbered preview and rewrite each by the options on the right.
class Form1 : public QWidget {
public:
    Form1(store::Store& store, platform::Dialogs& dialogs, const files::ProgramFolder& programFolder);
    ~Form1() override;

    /// The options of an update as the controls hold them now.
    RewriteSettings rewriteSettings() const;

    const FileStepper& stepper() const { return stepper_; }

    /// Update of a shown preview: as 更新 with `settings`, refused when the current file no longer
    /// holds `shownBefore`.
    void updateAsShown(const RewriteSettings& settings, std::string_view shownBefore);

    // The frames of the three groups, each drawn top, right, bottom, left.
    QFrame *Line1, *Line2, *Line3, *Line4, *Line5, *Line6, *Line7, *Line8, *Line9, *Line10, *Line11, *Line12;

    QLabel* Label1[7]{};
    QLabel* Label2;
    QPushButton* Command3;
    QPushButton* Command4;
    QLabel* Label3;
    platform::LinePreview* RichTextBox1;
    QCheckBox* Check1[5]{};
    QLineEdit* Text3;
    QLineEdit* Text5;
    QLineEdit* Text4;
    QLineEdit* Text6;
    platform::RichTextBox* RichTextBox2;
    QLineEdit* Text7;
    platform::RichTextBox* RichTextBox3;
    QPushButton* Command5;
    QPushButton* Command2;
    QPushButton* Command1;
    QPushButton* Command6; ///< 確認: shows the current file's update before it is written
    QPushButton* Command7; ///< 元に戻す: takes the last Update back; disabled while there is none

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// Shows the engine's messages as message boxes with no title of their own.
    class WindowMessages : public WordingMessageSink {
    public:
        WindowMessages(Form1& window, platform::Dialogs& dialogs) : window_(window), dialogs_(dialogs) {}

        /// Says too how many symbolic links the collection passed over.
        void collected() override;

    protected:
        void show(const std::string& text) override;

    private:
        Form1& window_;
        platform::Dialogs& dialogs_;
    };

    void nameControls();
    void Command3_Click();
    void Command4_Click();
    void Command1_Click();
    void Command5_Click();
    void Command2_Click();
    void Command6_Click();
    void Command7_Click();
    void updateCurrentFile(const RewriteSettings& settings, std::optional<std::string_view> shownBefore);

    /// Puts the file the engine shows into Label3 and the preview.
    void renewal();

    platform::Dialogs& dialogs_;
    const files::ProgramFolder& programFolder_;
    WindowMessages messages_;
    FileStepper stepper_;
    platform::HandlerGuard guard_;
    QPointer<UpdatePreviewWindow> previewWindow_;
};

} // namespace tekmiro
