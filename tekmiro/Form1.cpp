/*
 * Builds the stepping window and turns its button clicks into calls on the stepper it owns. The
 * handlers that collect, update or undo first take hold of the program folder and give up when
 * they get none. Options are read from the controls at the moment an update or a preview is asked
 * for. After a step the window copies the stepper's path and preview into its controls, provided a
 * file is current; otherwise the last one stays on display. Messages raised inside a step come
 * back through the nested sink and appear as boxes in the middle of the click.
 */
#include "Form1.h"

#include "Messages.h"
#include "RootFolder.h"
#include "UpdatePreviewWindow.h"

#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "platform/KeyboardUse.h"
#include "platform/ProgramFolderHold.h"
#include "platform/Twips.h"

#include "text/DisplayPath.h"

#include <QApplication>
#include <QCloseEvent>

namespace tekmiro {

using platform::gothicFont;
using platform::place;
using platform::px;
using platform::twipsRect;

namespace {

const QColor kPaleYellow(0xFF, 0xFF, 0xC0);

/// One straight line between two points in twips, drawn one pixel wide.
QFrame* line(QWidget* parent, const char* name, int x1, int y1, int x2, int y2) {
    auto* frame = new QFrame;
    // Equal y values make the line horizontal; otherwise it is taken as vertical and x2 is
    // ignored. The points must run left to right or top to bottom. The + 1 takes in both end
    // pixels: ends at pixels 8 and 224 give a width of 217.
    const bool horizontal = y1 == y2;
    frame->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
    const QRect geometry =
        horizontal ? QRect(px(x1), px(y1), px(x2) - px(x1) + 1, 1) : QRect(px(x1), px(y1), 1, px(y2) - px(y1) + 1);
    return place(parent, name, geometry, frame);
}

QLabel* heading(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* label = place(parent, name, geometry, new QLabel(caption));
    label->setFont(gothicFont(12));
    return label;
}

/// A pale-yellow label whose text keeps to the right, so that a long path still shows its end.
QLabel* pathLabel(QWidget* parent, const char* name, QRect geometry) {
    auto* label = heading(parent, name, QString(), geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Without this a label leaves its background to the parent, and the Window colour set below
    // would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, kPaleYellow);
    label->setPalette(palette);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* created = place(parent, name, geometry, new QPushButton(caption));
    created->setAutoDefault(false);
    return created;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* box = place(parent, name, geometry, new QCheckBox(caption));
    box->setFont(gothicFont(11.25));
    // All five options start ticked, whatever the on/off flags in the initial settings say.
    box->setChecked(true);
    return box;
}

QLineEdit* textBox(QWidget* parent, const char* name, std::string_view text, QRect geometry) {
    // A string_view need not end in a zero byte, so the length goes along with the pointer.
    auto* box = place(parent, name, geometry,
                      new QLineEdit(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
    box->setCursorPosition(0); // a long BODY line shows its start, not its end
    return box;
}

platform::RichTextBox* blockBox(QWidget* parent, const char* name, std::string_view text, QRect geometry) {
    auto* box = place(parent, name, geometry, new platform::RichTextBox);
    box->setFont(gothicFont(9));
    box->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return box;
}

/// The pointer is a wait cursor while a click collects, reads or writes files.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack. The constructor pushes one and the destructor pops it,
    // so an early return from a handler also gives the pointer back. A copy would pop a second
    // time, hence the deleted copy operations.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

void Form1::WindowMessages::collected() {
    // Called from within the stepper's execute, which has both counts ready before it reports the
    // collection.
    show(collectedMessage(window_.stepper().pagesCollected(), window_.stepper().linksPassedOver()));
}

void Form1::WindowMessages::show(const std::string& text) {
    // A message in the middle of a click must not wear the wait cursor.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    // Takes off one level, what one WaitCursor put on, and puts it back after the box. The answer
    // is remembered because the stack itself no longer tells once the cursor is off.
    if (waiting)
        QApplication::restoreOverrideCursor();
    dialogs_.message(&window_, QString::fromStdString(text), QString());
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Members are initialised in the order the class declares them. The sink comes before the stepper,
// which is given it, and so also outlives the stepper on destruction. The dialogs and the program
// folder are kept by reference and must outlive the window.
Form1::Form1(store::Store& store, platform::Dialogs& dialogs, const files::ProgramFolder& programFolder)
    : dialogs_(dialogs), programFolder_(programFolder), messages_(*this, dialogs),
      stepper_(store, programFolder, messages_), guard_(this, dialogs, QString()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tekmiro\u3000Ver1.00"));
    setFont(gothicFont(9));
    setFixedSize(px(8775), px(5655));

    // Drawn first, so that the controls lie over the frames.
    Line1 = line(this, "Line1", 120, 120, 3360, 120);
    Line2 = line(this, "Line2", 3360, 120, 3360, 960);
    Line3 = line(this, "Line3", 120, 960, 3360, 960);
    Line4 = line(this, "Line4", 120, 120, 120, 960);
    // The folder frame ends at 960 and the file frame starts at 1440. The strip between them holds
    // 実行 and 元に戻す, which run from 1080 to 1335.
    Line5 = line(this, "Line5", 120, 1440, 3360, 1440);
    Line6 = line(this, "Line6", 3360, 1440, 3360, 5520);
    Line7 = line(this, "Line7", 120, 5520, 3360, 5520);
    Line8 = line(this, "Line8", 120, 1440, 120, 5520);
    Line9 = line(this, "Line9", 3480, 120, 8640, 120);
    Line10 = line(this, "Line10", 8640, 120, 8640, 5040);
    Line11 = line(this, "Line11", 3480, 5040, 8640, 5040);
    Line12 = line(this, "Line12", 3480, 120, 3480, 5040);

    // Only the texts are taken from here. The helpers copy them into Qt strings, so this local may
    // go when the constructor ends.
    const RewriteSettings initial = RewriteSettings::initial();

    Label1[0] = heading(this, "Label1(0)", QStringLiteral("フォルダ指定"), twipsRect(240, 240, 1695, 255));
    Label2 = pathLabel(this, "Label2", twipsRect(240, 600, 2175, 255));
    Command3 = button(this, "Command3", QStringLiteral(">"), twipsRect(2520, 600, 375, 255));
    Command4 = button(this, "Command4", QStringLiteral("実行"), twipsRect(2760, 1080, 615, 255));

    Label1[1] = heading(this, "Label1(1)", QStringLiteral("更新ファイル"), twipsRect(240, 1560, 1695, 255));
    Label3 = pathLabel(this, "Label3", twipsRect(240, 1920, 2895, 255));
    Label1[6] = heading(this, "Label1(6)", QStringLiteral("プレビュー"), twipsRect(240, 2400, 1695, 255));
    // Only a preview, read-only, and quick to fill however long the file.
    RichTextBox1 = place(this, "RichTextBox1", twipsRect(240, 2760, 3015, 2655), new platform::LinePreview);
    QPalette previewPalette = RichTextBox1->palette();
    previewPalette.setColor(QPalette::Base, kPaleYellow);
    RichTextBox1->setPalette(previewPalette);

    Label1[5] = heading(this, "Label1(5)", QStringLiteral("更新挿入情報"), twipsRect(3600, 240, 1695, 255));
    // Check1 counts the options from top to bottom, but the text boxes beside them do not follow
    // in number: Text3, Text5, Text4, Text6, Text7. rewriteSettings and nameControls rely on
    // exactly this pairing.
    Check1[0] = checkBox(this, "Check1(0)", QStringLiteral("更新開始行"), twipsRect(3600, 600, 1575, 255));
    Text3 = textBox(this, "Text3", initial.startLine, twipsRect(5280, 600, 615, 270));
    Label1[2] = heading(this, "Label1(2)", QStringLiteral("行～"), twipsRect(6000, 600, 615, 255));
    Check1[1] = checkBox(this, "Check1(1)", QStringLiteral("TITLEタグ"), twipsRect(3600, 960, 1335, 255));
    Text5 = textBox(this, "Text5", initial.title, twipsRect(3600, 1260, 4935, 270));
    Check1[2] = checkBox(this, "Check1(2)", QStringLiteral("BODYタグ"), twipsRect(3600, 1680, 1335, 255));
    Text4 = textBox(this, "Text4", initial.bodyTag, twipsRect(3600, 1980, 4935, 270));
    Check1[3] = checkBox(this, "Check1(3)", QStringLiteral("挿入行１"), twipsRect(3600, 2400, 1335, 255));
    Text6 = textBox(this, "Text6", initial.insertion1Line, twipsRect(5280, 2400, 615, 270));
    Label1[3] = heading(this, "Label1(3)", QStringLiteral("行の前"), twipsRect(6000, 2400, 855, 255));
    RichTextBox2 = blockBox(this, "RichTextBox2", initial.block1, twipsRect(3600, 2760, 4935, 855));
    Check1[4] = checkBox(this, "Check1(4)", QStringLiteral("挿入行２"), twipsRect(3600, 3720, 1335, 255));
    Text7 = textBox(this, "Text7", initial.insertion2Line, twipsRect(5280, 3720, 615, 270));
    Label1[4] = heading(this, "Label1(4)", QStringLiteral("行の前"), twipsRect(6000, 3720, 855, 255));
    RichTextBox3 = blockBox(this, "RichTextBox3", initial.block2, twipsRect(3600, 4080, 4935, 855));

    Command5 = button(this, "Command5", QStringLiteral("戻る"), twipsRect(4320, 5160, 1335, 375));
    Command2 = button(this, "Command2", QStringLiteral("更新"), twipsRect(5760, 5160, 1335, 375));
    Command1 = button(this, "Command1", QStringLiteral("スキップ"), twipsRect(7200, 5160, 1335, 375));
    Command6 = button(this, "Command6", QStringLiteral("確認"), twipsRect(3600, 5160, 615, 375));
    // Beside 実行, in the free strip between the folder and the file groups.
    Command7 = button(this, "Command7", QStringLiteral("元に戻す"), twipsRect(1800, 1080, 900, 255));
    // The undo history belongs to this window's stepper, so a new window has nothing to take back.
    // The state is set again after an update or an undo has been tried.
    Command7->setEnabled(false);

    // The folder and file groups on the left top to bottom, then the options, then the buttons below them.
    platform::tabInOrder({Command3, Command7,     Command4, RichTextBox1, Check1[0], Text3,        Check1[1],
                          Text5,    Check1[2],    Text4,    Check1[3],    Text6,     RichTextBox2, Check1[4],
                          Text7,    RichTextBox3, Command6, Command5,     Command2,  Command1});
    // Must come after the controls are made, since it dereferences their pointers, most of which
    // hold no value until then.
    nameControls();
    platform::pressFocusedButtonsOnEnter(*this);

    // closeEvent asks the guard whether a click is still running, so a new button needs the same
    // wrapping. Passing this as context makes Qt drop the connection when the window goes.
    connect(Command3, &QPushButton::clicked, this, [this] { guard_.run([this] { Command3_Click(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { guard_.run([this] { Command4_Click(); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { guard_.run([this] { Command1_Click(); }); });
    connect(Command5, &QPushButton::clicked, this, [this] { guard_.run([this] { Command5_Click(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { guard_.run([this] { Command2_Click(); }); });
    connect(Command6, &QPushButton::clicked, this, [this] { guard_.run([this] { Command6_Click(); }); });
    connect(Command7, &QPushButton::clicked, this, [this] { guard_.run([this] { Command7_Click(); }); });
}

void Form1::nameControls() {
    // What a screen reader speaks: the caption beside each control, and what a button acts on
    // where its caption alone does not tell.
    const std::pair<QWidget*, QString> names[] = {
        {Command3, QStringLiteral("フォルダを選ぶ")},
        {Command4, QStringLiteral("実行")},
        {Command7, QStringLiteral("元に戻す")},
        {RichTextBox1, QStringLiteral("プレビュー")},
        {Text3, QStringLiteral("更新開始行の行番号")},
        {Text5, QStringLiteral("TITLEタグの行")},
        {Text4, QStringLiteral("BODYタグの行")},
        {Text6, QStringLiteral("挿入行１の行番号")},
        {RichTextBox2, QStringLiteral("挿入行１に挿入する内容")},
        {Text7, QStringLiteral("挿入行２の行番号")},
        {RichTextBox3, QStringLiteral("挿入行２に挿入する内容")},
        {Command6, QStringLiteral("確認")},
        {Command5, QStringLiteral("戻る")},
        {Command2, QStringLiteral("更新")},
        {Command1, QStringLiteral("スキップ")},
    };
    // The check boxes are not in the list, because Qt already takes their accessible name from the
    // caption.
    for (const auto& [control, name] : names)
        control->setAccessibleName(name);
    Command3->setAccessibleDescription(QStringLiteral("ページを集めるフォルダを選びます"));
    Command4->setAccessibleDescription(QStringLiteral("選んだフォルダのページを集め、最初のページを表示します"));
    Command7->setAccessibleDescription(QStringLiteral("最後の更新を元に戻します"));
    RichTextBox1->setAccessibleDescription(QStringLiteral("表示中のページの内容、行番号付き"));
    Command6->setAccessibleDescription(QStringLiteral("表示中のページの更新後の内容を、書き込む前に見ます"));
    // The text of these two labels is a path, which does not say what it is the path of.
    Label2->setAccessibleName(QStringLiteral("選んだフォルダ"));
    Label3->setAccessibleName(QStringLiteral("表示中のページ"));
}

Form1::~Form1() {
    // The preview window was given a reference to this one, so it goes while the members are still
    // alive. The QPointer reads null if that window is already gone, and deleting null does
    // nothing.
    delete previewWindow_;
}

// Reads the controls afresh on each call. A text is passed on even when its box is unticked, with
// the flag beside it, and line numbers go as typed, neither parsed nor checked here.
RewriteSettings Form1::rewriteSettings() const {
    RewriteSettings settings;
    settings.startLineOn = Check1[0]->isChecked();
    settings.startLine = Text3->text().toStdString();
    settings.titleOn = Check1[1]->isChecked();
    settings.title = Text5->text().toStdString();
    settings.bodyTagOn = Check1[2]->isChecked();
    settings.bodyTag = Text4->text().toStdString();
    settings.insertion1On = Check1[3]->isChecked();
    settings.insertion1Line = Text6->text().toStdString();
    settings.block1 = RichTextBox2->text().toStdString();
    settings.insertion2On = Check1[4]->isChecked();
    settings.insertion2Line = Text7->text().toStdString();
    settings.block2 = RichTextBox3->text().toStdString();
    return settings;
}

void Form1::closeEvent(QCloseEvent* event) {
    // A message box in the middle of a click runs its own event loop; the window that the
    // click works on must outlast it.
    if (guard_.busy()) {
        event->ignore();
        return;
    }
    // The preview works on this window, so it is closed first. Whether it agrees to close is not
    // looked at.
    if (previewWindow_)
        previewWindow_->close();
    event->accept();
}

void Form1::Command3_Click() {
    // A cancelled choice leaves the earlier folder in place. Label2 is also where the root is
    // kept: Command4_Click passes its text to the stepper unchanged, so it must stay a usable path
    // and not a shortened one.
    if (auto chosen = dialogs_.chooseFolder(this)) {
        const QString root = QString::fromStdString(rootFolderCaption(chosen->toStdString()));
        Label2->setText(root);
        Label2->setToolTip(root);
    }
}

void Form1::Command4_Click() {
    // Taken before the wait cursor goes on, because a box opened here would not pass through
    // WindowMessages::show, which lifts that cursor. The hold lasts until the handler returns and
    // so covers the whole collection.
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, QString());
    if (!held)
        return;
    WaitCursor waiting;
    stepper_.execute(Label2->text().toStdString());
    // After an empty collection there is no current file, and the labels keep the page shown
    // before.
    if (stepper_.state() == SteppingState::OnFile)
        renewal();
}

void Form1::Command1_Click() {
    WaitCursor waiting;
    stepper_.skip();
    // With three pages, a skip from place 2 leads to place 3, past the end: no file is current,
    // and the third page stays on display.
    if (stepper_.state() == SteppingState::OnFile)
        renewal();
}

void Form1::Command5_Click() {
    WaitCursor waiting;
    stepper_.back();
    // Moving back from place 0 gives -1, before the start, and the first page stays on display.
    if (stepper_.state() == SteppingState::OnFile)
        renewal();
}

void Form1::Command2_Click() {
    // No earlier bytes to compare with: the file is rewritten from whatever it holds now.
    updateCurrentFile(rewriteSettings(), std::nullopt);
}

void Form1::updateAsShown(const RewriteSettings& settings, std::string_view shownBefore) {
    // Neither argument is copied here, so the caller must keep both the settings and the bytes
    // alive until the update returns.
    updateCurrentFile(settings, shownBefore);
}

void Form1::Command6_Click() {
    WaitCursor waiting;
    // Read once, then moved into the preview window after use, so that window holds the very
    // settings its preview was made with, even if the controls change later.
    RewriteSettings settings = rewriteSettings();
    auto preview = stepper_.previewUpdate(settings);
    // The sink has already told the user why. An older preview window is left alone, as it is
    // deleted only once a new preview exists.
    if (!preview)
        return;
    delete previewWindow_;
    previewWindow_ =
        new UpdatePreviewWindow(*this, dialogs_, std::move(*preview), std::move(settings), RichTextBox1->font());
    previewWindow_->show();
    // Keeps the options and the current file from being changed through these controls while the
    // preview is up. It comes last, so a failure to build the preview leaves this window usable.
    setEnabled(false);
}

void Form1::updateCurrentFile(const RewriteSettings& settings, std::optional<std::string_view> shownBefore) {
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, QString());
    if (!held)
        return;
    WaitCursor waiting;
    // Remembered to tell success from refusal. If a.html is current and the update succeeds,
    // b.html follows and is shown; if it is refused, a.html is still current and nothing is
    // redrawn. After the last page no file is current, so that page's old preview stays.
    const auto before = stepper_.currentFile();
    stepper_.update(settings, shownBefore);
    Command7->setEnabled(stepper_.canUndo());
    // A refused update leaves the same file current, and its preview as it was.
    if (stepper_.state() == SteppingState::OnFile && stepper_.currentFile() != before)
        renewal();
}

// The hold is taken before the question and kept until the end, so it spans both the user's answer
// and the restoring. undoLastUpdate asks for the lock itself as an argument.
void Form1::Command7_Click() {
    auto held = platform::holdProgramFolder(this, dialogs_, programFolder_, QString());
    if (!held)
        return;
    // pageToUndo may only be asked while there is something to undo, so the button's disabled
    // state is not relied on alone.
    if (!stepper_.canUndo())
        return;
    // Copied before the undo, because afterwards the history no longer has this page's update as
    // its last one, and the closing message still needs the name.
    const std::string page = stepper_.pageToUndo();
    if (!dialogs_.question(this, QString::fromStdString(undoQuestion(page)), QString()))
        return;
    bool undone = false;
    {
        // The inner block ends the wait cursor before the closing message, which goes straight to
        // the dialogs and not through WindowMessages::show.
        WaitCursor waiting;
        undone = stepper_.undoLastUpdate(*held);
        // Earlier updates may still be waiting to be taken back, so the button can stay enabled.
        Command7->setEnabled(stepper_.canUndo());
        if (stepper_.state() == SteppingState::OnFile)
            renewal();
    }
    if (undone)
        dialogs_.message(this, QString::fromStdString(undoneMessage(page)), QString());
}

void Form1::renewal() {
    // Uses the path on display, not the current file. The converted form is for reading only:
    // unlike Label2, this label is not a source for any later step here.
    const QString path = QString::fromStdString(text::displayPath(stepper_.shownPath()));
    Label3->setText(path);
    Label3->setToolTip(path);
    RichTextBox1->setUtf8Text(stepper_.preview());
}

} // namespace tekmiro
