/*
 * The main window: it shows one update list at a time, saves edits to it, and starts updates,
 * previews, batch updates and the history window. Choosing a list fills the fields, the content
 * box and the folder grid from the catalog, and the handlers write single fields back as they
 * change. An update runs on what the window shows, gathered by shownSettings, not on a fresh read
 * of the store. Handlers go through guard_, and running_ is set during a run or a preview's look;
 * closeEvent refuses to close while either is busy.
 */
#include "Form1.h"

#include "ContentFile.h"
#include "Form3.h"
#include "Form4.h"
#include "HistoryWindow.h"
#include "ListLoading.h"
#include "PreviewWindow.h"
#include "ReplacementRun.h"
#include "WindowRunRecording.h"
#include "WindowRunSink.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/KeyboardUse.h"
#include "platform/LostFocus.h"
#include "platform/ProgramFolderHold.h"
#include "platform/Twips.h"

#include "text/DisplayPath.h"

#include <QCloseEvent>

namespace sorvane {

using platform::gothicFont;
using platform::place;
using platform::twipsRect;

namespace {

const QString kTitle = messageTitle();
const QString kChooseListMessage =
    QStringLiteral("更新リストが選ばれていません。\n「更新リスト」から更新するリストを選んでください。");

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* created = place(parent, name, geometry, new QLabel(caption));
    created->setFont(gothicFont(11.25));
    return created;
}

QString encodingText(text::PageEncoding encoding) {
    const std::string_view name = text::encodingName(encoding);
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    return place(parent, name, geometry, new QPushButton(caption));
}

} // namespace

// Builds the controls at fixed places, then names them, sets the tab order and connects the
// signals. Form_Load comes last because it fills controls that must exist by then.
Form1::Form1(store::Store& store, platform::Dialogs& dialogs, const files::ProgramFolder& programFolder)
    : store_(store), dialogs_(dialogs), programFolder_(programFolder), catalog_(store), guard_(this, dialogs, kTitle) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sorvane Ver1.01"));
    setFont(gothicFont(9));
    // Wider than the original window by the 確認 button beside 更新, taller by the row of the
    // encodings below the fields.
    setFixedSize(platform::px(9930), platform::px(5295));

    Label1[5] = label(this, "Label1(5)", QStringLiteral("更新リスト"), twipsRect(120, 90, 975, 255));
    Combo1 = place(this, "Combo1", twipsRect(120, 360, 3195, 360), new platform::DropDownList);
    Combo1->setFont(gothicFont(12));
    Command1 = button(this, "Command1", QStringLiteral("新規"), twipsRect(3360, 360, 615, 375));
    Command4 = button(this, "Command4", QStringLiteral("削除"), twipsRect(3960, 360, 615, 375));
    Label1[0] = label(this, "Label1(0)", QStringLiteral("ファイルタイプ"), twipsRect(120, 900, 1335, 255));
    Combo2 = place(this, "Combo2", twipsRect(1440, 840, 1335, 300), new QComboBox);
    Combo2->setEditable(true);
    // Text typed by the user stays in the edit field and is not added to the choices when Enter is
    // pressed.
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Label2 = place(this, "Label2", twipsRect(1560, 1200, 1575, 255), new QLabel);
    // Never shown: it carries the word that Command1_Click and openNameDialogForBatch set before
    // they open a Form3.
    Label2->hide();
    Label1[1] = label(this, "Label1(1)", QStringLiteral("フォルダリスト"), twipsRect(120, 1260, 1335, 255));
    MSFlexGrid1 = place(this, "MSFlexGrid1", twipsRect(120, 1560, 4455, 2775), new platform::FlexGrid(2));
    MSFlexGrid1->setFont(gothicFont(9));
    Command6 = button(this, "Command6", QStringLiteral("追加"), twipsRect(3360, 1140, 615, 375));
    Command7 = button(this, "Command7", QStringLiteral("削除"), twipsRect(3960, 1140, 615, 375));
    Label1[2] = label(this, "Label1(2)", QStringLiteral("更新開始コード"), twipsRect(4800, 90, 1575, 255));
    Text1 = place(this, "Text1", twipsRect(4800, 390, 4095, 270), new QLineEdit);
    Label1[4] = label(this, "Label1(4)", QStringLiteral("更新内容"), twipsRect(4800, 810, 975, 255));
    Command3 = button(this, "Command3", QStringLiteral(">"), twipsRect(5760, 780, 375, 255));
    Text3 = place(this, "Text3", twipsRect(6240, 780, 2655, 270), new QLineEdit);
    Text3->setAlignment(Qt::AlignRight);
    RichTextBox1 = place(this, "RichTextBox1", twipsRect(4800, 1200, 4095, 2295), new platform::RichTextBox);
    Label1[3] = label(this, "Label1(3)", QStringLiteral("更新終了コード"), twipsRect(4800, 3540, 1575, 255));
    Text2 = place(this, "Text2", twipsRect(4800, 3840, 4095, 270), new QLineEdit);
    ProgressBar1 = place(this, "ProgressBar1", twipsRect(120, 4440, 6735, 255), new QProgressBar);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Command5 = button(this, "Command5", QStringLiteral("一括更新"), twipsRect(6960, 4320, 975, 375));
    Command2 = button(this, "Command2", QStringLiteral("更新"), twipsRect(8040, 4200, 855, 495));
    Command2->setFont(gothicFont(12, true));
    Command8 = button(this, "Command8", QStringLiteral("確認"), twipsRect(8955, 4200, 855, 495));
    Command8->setFont(gothicFont(12));
    // Above 確認, in the column that it opened beside the fields.
    Command9 = button(this, "Command9", QStringLiteral("履歴"), twipsRect(8955, 3735, 855, 375));
    Label3 = place(this, "Label3", twipsRect(120, 4875, 2655, 255),
                   new QLabel(QStringLiteral("宣言のないページの文字コード")));
    Combo3 = place(this, "Combo3", twipsRect(2760, 4815, 1335, 300), new QComboBox);
    // Each item carries its encoding's enum value as data. Combo1_Click finds the item by that
    // value and shownSettings casts it back, so the order of the items is free to change.
    for (text::PageEncoding encoding : {text::PageEncoding::Cp932, text::PageEncoding::Utf8, text::PageEncoding::EucJp})
        Combo3->addItem(encodingText(encoding), static_cast<int>(encoding));
    Combo3->setAccessibleName(Label3->text());
    Label3->setBuddy(Combo3);
    Label1[5]->setBuddy(Combo1);
    Label1[0]->setBuddy(Combo2);
    Label4 = place(this, "Label4", twipsRect(4800, 4875, 4095, 255), new QLabel);

    // Must follow the labels, whose captions it reads.
    nameControls();
    // The list's column top to bottom, then the fields' column, then the row of buttons below.
    platform::tabInOrder({Combo1, Command1, Command4, Combo2, Command6, Command7, MSFlexGrid1, Text1, Command3, Text3,
                          RichTextBox1, Text2, Command9, Command5, Command2, Command8, Combo3});
    platform::pressFocusedButtonsOnEnter(*this);

    connect(Combo1, &platform::DropDownList::clicked, this, [this] { guard_.run([this] { Combo1_Click(); }); });
    platform::onLostFocus(Combo2, [this] { guard_.run([this] { Combo2_LostFocus(); }); });
    platform::onLostFocus(Text1, [this] { guard_.run([this] { Text1_LostFocus(); }); });
    platform::onLostFocus(Text2, [this] { guard_.run([this] { Text2_LostFocus(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { guard_.run([this] { Command3_Click(); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { guard_.run([this] { Command1_Click(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { guard_.run([this] { Command4_Click(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { guard_.run([this] { Command2_Click(); }); });
    connect(Command5, &QPushButton::clicked, this, [this] { guard_.run([this] { Command5_Click(); }); });
    connect(Command6, &QPushButton::clicked, this, [this] { guard_.run([this] { Command6_Click(); }); });
    connect(Command7, &QPushButton::clicked, this, [this] { guard_.run([this] { Command7_Click(); }); });
    connect(Command8, &QPushButton::clicked, this, [this] { guard_.run([this] { Command8_Click(); }); });
    connect(Command9, &QPushButton::clicked, this, [this] { guard_.run([this] { Command9_Click(); }); });
    // activated comes only from a choice by the user, so the setCurrentIndex in Combo1_Click does
    // not write the list's encoding back to the store.
    connect(Combo3, &QComboBox::activated, this, [this] { guard_.run([this] { Combo3_Click(); }); });

    guard_.run([this] { Form_Load(); });
}

// Gives the controls their accessible names and some of them a longer description. Names taken
// from a label follow its caption, so a changed caption needs no second edit here. Combo3 is
// missing from the table because the constructor names it.
void Form1::nameControls() {
    // What a screen reader speaks: the caption beside each control, and what a button acts on
    // where its caption alone does not tell (two 削除, ">").
    const std::pair<QWidget*, QString> names[] = {
        {Combo1, Label1[5]->text()},
        {Command1, QStringLiteral("新しい更新リスト")},
        {Command4, QStringLiteral("更新リストを削除")},
        {Combo2, Label1[0]->text()},
        {MSFlexGrid1, Label1[1]->text()},
        {Command6, QStringLiteral("フォルダを追加")},
        {Command7, QStringLiteral("選んだフォルダを削除")},
        {Text1, Label1[2]->text()},
        {Command3, QStringLiteral("更新内容のファイルを選ぶ")},
        {Text3, QStringLiteral("更新内容のファイル")},
        {RichTextBox1, Label1[4]->text()},
        {Text2, Label1[3]->text()},
        {ProgressBar1, QStringLiteral("更新の進み具合")},
        {Command5, QStringLiteral("一括更新")},
        {Command2, QStringLiteral("更新")},
        {Command8, QStringLiteral("確認")},
        {Command9, QStringLiteral("履歴")},
    };
    for (const auto& [control, name] : names)
        control->setAccessibleName(name);
    Command3->setAccessibleDescription(QStringLiteral("更新内容を読み込むファイルを選びます"));
    MSFlexGrid1->setAccessibleDescription(QStringLiteral("更新するフォルダと、サブフォルダも対象にするかどうか"));
    RichTextBox1->setAccessibleDescription(QStringLiteral("更新開始コードと更新終了コードの間に入れる行"));
    Command8->setAccessibleDescription(QStringLiteral("更新で変わる内容を、更新する前に見ます"));
    Command9->setAccessibleDescription(QStringLiteral("これまでの更新と、その取り消し"));
}

// The windows opened from here are made with new and no owner is named at that point, so they are
// deleted here, before the members they were given references to go away.
Form1::~Form1() {
    delete nameDialog_;
    delete batchWindow_;
    delete previewWindow_;
    delete historyWindow_;
}

// Order matters: a close during work is refused first, then the pending edit is saved, then the
// other windows are closed, and only then is the event accepted.
void Form1::closeEvent(QCloseEvent* event) {
    // A run keeps painting while it works; the window must not go away under it.
    if (running_ || guard_.busy()) {
        event->ignore();
        return;
    }
    // An edit still in its field is saved as leaving the field would save it.
    guard_.run([this] {
        // Only the field with the focus can hold an unsaved edit, since the others were saved when
        // they lost it.
        if (Combo2->hasFocus())
            Combo2_LostFocus();
        else if (Text1->hasFocus())
            Text1_LostFocus();
        else if (Text2->hasFocus())
            Text2_LostFocus();
    });
    if (nameDialog_)
        nameDialog_->close();
    if (batchWindow_)
        batchWindow_->close();
    if (previewWindow_)
        previewWindow_->close();
    if (historyWindow_)
        historyWindow_->close();
    event->accept();
}

// Sets the state before any list is chosen: a grid with its heading row and one row below it, the
// usual extensions with none picked, and the names of the stored lists.
void Form1::Form_Load() {
    MSFlexGrid1->setRows(2);
    MSFlexGrid1->setRow(0);
    MSFlexGrid1->setCol(0);
    // setText writes to the current cell, so setRow and setCol have to come before it.
    MSFlexGrid1->setText(QStringLiteral("フォルダ"));
    MSFlexGrid1->setColWidth(0, 3000);
    MSFlexGrid1->setCol(1);
    MSFlexGrid1->setText(QStringLiteral("サブフォルダ"));
    MSFlexGrid1->setColWidth(1, 1100);
    Combo2->addItems({QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("txt"), QStringLiteral("dat")});
    // An editable combo box takes its first item as current when items are added; both calls are
    // needed to leave it blank.
    Combo2->setCurrentIndex(-1);
    Combo2->setEditText(QString());
    listset();
    celset(1);
}

// Refills the drop-down from the catalog and leaves nothing chosen. The handlers read an empty
// Combo1 as "no list", so after this they save nothing until the user picks one.
void Form1::listset() {
    Combo1->clear();
    for (const std::string& name : catalog_.listNames())
        Combo1->addItem(QString::fromStdString(name));
    Combo1->setCurrentIndex(-1);
}

// Shows the chosen list. If nothing is chosen or the list cannot be loaded, the window stays as it
// was.
void Form1::Combo1_Click() {
    if (Combo1->text().isEmpty())
        return;
    auto loaded = loadList(catalog_, selectedList());
    if (!loaded)
        return;
    Combo2->setEditText(QString::fromStdString(loaded->extension));
    Text1->setText(QString::fromStdString(loaded->startCode));
    Text2->setText(QString::fromStdString(loaded->endCode));
    // Must be set before showContent, which looks at Text3 to tell whether the text came from a
    // file.
    Text3->setText(QString::fromStdString(loaded->contentPath));
    Combo3->setCurrentIndex(Combo3->findData(static_cast<int>(loaded->undeclaredEncoding)));
    showContent(loaded->content);
    gridset();
}

// Saved at once on the choice, unlike the text fields, which are saved on losing the focus.
void Form1::Combo3_Click() {
    if (!Combo1->text().isEmpty())
        catalog_.saveUndeclaredEncoding(selectedList(), shownSettings().undeclaredEncoding);
}

// Puts a loaded content file into the box and records in loadedContent_ what is known about it. An
// unreadable file empties the box and returns early; a missing one gives a message and then goes
// on, as its load also carries an empty text.
void Form1::showContent(const ContentLoad& load) {
    if (load.error) {
        // The box must not keep the list shown before: an update would give its text to this
        // list's pages. Emptied, and its update refused until the user gives it a text.
        RichTextBox1->setText(QString());
        // The text is read back from the box instead of taken from the load, so that shownSettings
        // later compares two texts that both came out of the box.
        loadedContent_ = {RichTextBox1->text(), std::nullopt, std::nullopt, std::nullopt, load.error};
        Label4->setText(QString());
        dialogs_.message(this, contentFileUnreadableMessage(load.error->path, load.error->error), kTitle);
        return;
    }
    if (load.missing)
        dialogs_.message(this, contentFileMissingMessage(QString::fromStdString(text::displayPath(*load.missing))),
                         kTitle);
    if (load.content) {
        RichTextBox1->setText(QString::fromStdString(load.content->text));
        // A list that names no file also loads with an empty text and a default encoding. Without
        // this test that default would be shown and passed on as if a file had been read in it.
        const bool fromFile = !Text3->text().isEmpty() && !load.missing;
        loadedContent_ = {RichTextBox1->text(), load.content->foreignByte, load.missing,
                          fromFile ? std::optional(load.content->encoding) : std::nullopt, std::nullopt};
        Label4->setText(
            fromFile ? QStringLiteral("更新内容のファイルの文字コード: %1").arg(encodingText(load.content->encoding))
                     : QString());
    }
}

// Reloads the box from the path now in Text3; an empty path empties the box.
void Form1::textset() {
    showContent(loadListContent(Text3->text().toStdString()));
}

// An empty extension is saved too, unlike the codes in Text1 and Text2.
void Form1::Combo2_LostFocus() {
    if (!Combo1->text().isEmpty())
        catalog_.saveExtension(selectedList(), Combo2->currentText().toStdString());
}

// An emptied field is not saved, so the stored start code stays and comes back when the list is
// chosen again.
void Form1::Text1_LostFocus() {
    if (!Combo1->text().isEmpty() && !Text1->text().isEmpty())
        catalog_.saveStartCode(selectedList(), Text1->text().toStdString());
}

// Follows the same rule as the start code: empty text leaves the stored end code alone.
void Form1::Text2_LostFocus() {
    if (!Combo1->text().isEmpty() && !Text2->text().isEmpty())
        catalog_.saveEndCode(selectedList(), Text2->text().toStdString());
}

// Lets the user pick a content file, starting from the one picked last. With no list chosen the
// file is still loaded into the box, but no path is stored.
void Form1::Command3_Click() {
    auto chosen = dialogs_.chooseFile(this, lastContentFile_);
    if (!chosen)
        return; // a cancel changes nothing, least of all the list's stored content file
    lastContentFile_ = *chosen;
    Text3->setText(lastContentFile_);
    if (!Combo1->text().isEmpty())
        catalog_.saveContentPath(selectedList(), Text3->text().toStdString());
    // Comes after Text3 is set, since the path is read from there.
    textset();
}

// Opens the dialog for a new list's name. Label2 is set before the dialog is made so that the word
// is there from its first moment, and this window is disabled so that it takes no clicks or keys.
void Form1::Command1_Click() {
    Label2->setText(QString::fromUtf16(kNameForList));
    nameDialog_ = new Form3(*this, nullptr, store_, dialogs_);
    nameDialog_->show();
    setEnabled(false);
}

// Opens the same dialog with the batch window passed along. This window is not disabled here, as
// Command5_Click did that when it opened the batch window.
void Form1::openNameDialogForBatch(Form4& batchWindow) {
    Label2->setText(QString::fromUtf16(kNameForBatch));
    nameDialog_ = new Form3(*this, &batchWindow, store_, dialogs_);
    nameDialog_->show();
}

// Deletes the chosen list after a question. The refill afterwards leaves no list chosen, so later
// edits in the fields cannot be saved under the deleted name.
void Form1::Command4_Click() {
    if (Combo1->text().isEmpty())
        return;
    if (!dialogs_.question(this, Combo1->text() + QStringLiteral(" を削除しますか？"), kTitle))
        return;
    catalog_.deleteList(selectedList());
    listset();
    celset(1);
}

void Form1::Command2_Click() {
    if (Combo1->text().isEmpty()) {
        dialogs_.message(this, kChooseListMessage, kTitle);
        return;
    }
    runUpdate();
}

// Runs one update with what the window shows. The program folder is held first and the recording
// started second; if either fails, the function returns before a page is touched. The hold is a
// local value, so it lasts through the run, the finish of the recording and the end message.
void Form1::runUpdate() {
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, kTitle);
    if (!held)
        return;
    auto history = startWindowRunRecording(this, dialogs_, store_, programFolder_, history::kRunOfList, selectedList());
    if (!history)
        return;
    RunCounts counts;
    const bool done = renewal(shownSettings(), *held, *history, this, counts);
    // Called whether or not the run was done, so a recording once started is also finished when
    // the run refuses; only the end message depends on the result.
    history->finish();
    if (done)
        dialogs_.message(this, endMessage(counts), kTitle);
}

// Shows what an update would change. The folder is held before the old preview is deleted, so a
// failed hold leaves that one as it is. The settings are taken once, when the window is made, and
// the hold ends with this function.
void Form1::Command8_Click() {
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, kTitle);
    if (!held)
        return;
    delete previewWindow_;
    previewWindow_ = new PreviewWindow(*this, store_, dialogs_, programFolder_, shownSettings(), RichTextBox1->font());
    previewWindow_->show();
    setEnabled(false);
    running_ = true;
    // Resets running_ on the way out, also when look throws; otherwise closeEvent would refuse to
    // close from then on.
    struct Finished {
        bool& running;
        ~Finished() { running = false; }
    } finished{running_};
    if (!previewWindow_->look(*held))
        previewWindow_->close();
}

// Gathers the window's present contents into settings for an update or a preview, including edits
// that have not been saved to the store.
ListSettings Form1::shownSettings() const {
    ListSettings settings;
    settings.startCode = Text1->text().toStdString();
    settings.endCode = Text2->text().toStdString();
    settings.content = RichTextBox1->text().toStdString();
    // What is known about the file holds only while its text is unchanged. After an edit the
    // foreign byte, the missing or unreadable file and the encoding are left out, so the run is
    // judged on the user's own text.
    if (RichTextBox1->text() == loadedContent_.text) {
        settings.contentForeignByte = loadedContent_.foreignByte;
        settings.missingContentFile = loadedContent_.missingFile;
        settings.unreadableContentFile = loadedContent_.unreadableFile;
        settings.contentEncoding = loadedContent_.encoding;
    }
    settings.undeclaredEncoding = static_cast<text::PageEncoding>(Combo3->currentData().toInt());
    settings.extension = Combo2->currentText().toStdString();
    // Row 0 is the heading, so a grid of 4 rows gives 3 folders.
    for (int row = 1; row < MSFlexGrid1->Rows(); ++row)
        settings.folderRows.push_back(
            {MSFlexGrid1->TextMatrix(row, 0).toStdString(), MSFlexGrid1->TextMatrix(row, 1).toStdString()});
    return settings;
}

// Runs one list with messages above the given window and progress in this window's bar. The caller
// supplies the hold and the recording, so both must outlive the call. Counts are added to those
// passed in, which lets a caller sum several lists; runUpdate starts from fresh ones.
bool Form1::renewal(const ListSettings& settings, const files::ProgramFolderLock& held,
                    history::HistoryRecorder& history, QWidget* messagesAbove, RunCounts& counts) {
    WindowRunSink sink(messagesAbove, ProgressBar1, dialogs_);
    ReplacementRun run(store_, programFolder_, held, sink, &history);
    running_ = true;
    // Clears running_ on each way out, a thrown exception included.
    struct Finished {
        bool& running;
        ~Finished() { running = false; }
    } finished{running_};
    const bool done = run.renewal(settings);
    counts += run.counts();
    return done;
}

// Opens a new history window in place of any earlier one, and disables this window so that no
// update can be started from it meanwhile.
void Form1::Command9_Click() {
    delete historyWindow_;
    historyWindow_ = new HistoryWindow(*this, store_, dialogs_, programFolder_);
    historyWindow_->show();
    setEnabled(false);
}

void Form1::Command5_Click() {
    batchWindow_ = new Form4(*this, store_, dialogs_, programFolder_);
    batchWindow_->show();
    setEnabled(false);
}

// Rebuilds the grid from the stored folders of the chosen list. The headings are written again
// after Clear, and the row count is one more than the folders: 3 folders make 4 rows, with the
// first folder in row 1.
void Form1::gridset() {
    MSFlexGrid1->Clear();
    MSFlexGrid1->setRow(0);
    MSFlexGrid1->setCol(0);
    MSFlexGrid1->setText(QStringLiteral("フォルダ"));
    MSFlexGrid1->setCol(1);
    MSFlexGrid1->setText(QStringLiteral("サブフォルダチェック可否"));
    auto rows = catalog_.folderRows(selectedList());
    MSFlexGrid1->setRows(static_cast<int>(rows.size()) + 1);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        MSFlexGrid1->setTextMatrix(static_cast<int>(k) + 1, 0, QString::fromStdString(rows[k].path));
        MSFlexGrid1->setTextMatrix(static_cast<int>(k) + 1, 1, QString::fromStdString(rows[k].includeWord));
    }
    celset(1);
}

// Makes a row current and selects it across both columns. A row past the end becomes the last one:
// with only the heading left, row 1 becomes row 0.
void Form1::celset(int row) {
    if (row >= MSFlexGrid1->Rows())
        row = MSFlexGrid1->Rows() - 1;
    MSFlexGrid1->setRow(row);
    MSFlexGrid1->setCol(0);
    MSFlexGrid1->setColSel(1);
}

// Adds a folder to the chosen list. Cancelling the folder dialog stops here, but answering no to
// the question still adds the folder, without its subfolders.
void Form1::Command6_Click() {
    auto chosen = dialogs_.chooseFolder(this);
    if (!chosen)
        return;
    // The path is stored with a slash at its end: "/home/web" becomes "/home/web/".
    const QString path = *chosen + QStringLiteral("/");
    bool withSubFolders =
        dialogs_.question(this, QStringLiteral("サブフォルダ内のファイルについても対象としますか？"), kTitle);
    catalog_.addFolder(selectedList(), path.toStdString(),
                       std::string(withSubFolders ? kWithSubFolders : kThisFolderOnly));
    gridset();
}

// Removes the folder in the grid's current row from the list, after a question; the grid is then
// read again and its first folder row selected.
void Form1::Command7_Click() {
    if (Combo1->text().isEmpty())
        return;
    if (!dialogs_.question(this, QStringLiteral("指定したフォルダを削除しますか"), kTitle))
        return;
    // Text gives the current cell, so the column is moved to the path first; the row stays where
    // the user put it.
    MSFlexGrid1->setCol(0);
    catalog_.deleteFolder(selectedList(), MSFlexGrid1->Text().toStdString());
    gridset();
}

} // namespace sorvane
