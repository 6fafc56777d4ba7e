#include "PreviewText.h"

#include <QTextCursor>

namespace tekmiro {

namespace {
// About ten thousand lines of a typical page: small enough to repaint often, large enough
// that a short page goes in at once.
constexpr std::size_t kSliceBytes = 512 * 1024;
} // namespace

void fillPreview(platform::RichTextBox& box, std::string_view preview, const std::function<void()>& between) {
    box.setText(QString());
    // A preview is never edited, so nothing of it needs to be kept for undo.
    box.setUndoRedoEnabled(false);
    QTextCursor end(box.document());
    std::size_t start = 0;
    while (start < preview.size()) {
        std::size_t stop = preview.find('\n', std::min(start + kSliceBytes, preview.size() - 1));
        stop = stop == std::string_view::npos ? preview.size() : stop + 1;
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromUtf8(preview.data() + start, static_cast<qsizetype>(stop - start)));
        start = stop;
        between();
    }
}

} // namespace tekmiro
