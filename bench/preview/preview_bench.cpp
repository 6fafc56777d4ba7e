// Times the numbered preview of a long page: building its text, then putting the text into
// the preview box the way the window does and showing it, for 50,000 and 500,000 lines. Growth
// should stay close to linear. The multi-line text box the window used before is timed as well,
// for comparison.

#include "tekmiro/NumberedPreview.h"

#include "platform/BusyRepainter.h"
#include "platform/Fonts.h"
#include "platform/LinePreview.h"
#include "platform/RichTextBox.h"

#include "text/Cp932.h"

#include <QApplication>
#include <QTextCursor>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <variant>

namespace {

constexpr int kRuns = 3;
constexpr double kTargetRatio = 12.0;

/// Writes `lines` lines of about 60 bytes in code page 932, every third one partly Japanese.
void writePage(const std::string& path, long lines) {
    const text::Cp932& codec = text::Cp932::table();
    const std::string japanese = codec.encode("日本語の本文を含む行です。").bytes; // 26 bytes
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    char number[32];
    for (long n = 1; n <= lines; ++n) {
        std::snprintf(number, sizeof number, "%07ld", n);
        if (n % 3 == 0)
            out << "<P CLASS=\"text\">" << number << ' ' << japanese << "</P>";
        else
            out << "<TD ALIGN=\"left\">row " << number << " of the long table right here</TD>";
        out << "\r\n";
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

/// Fills `box` with `text` a slice of lines at a time, painting between slices, as the window
/// filled its multi-line text box before it had a box of its own for the preview.
void fillInSlices(platform::RichTextBox& box, std::string_view text) {
    constexpr std::size_t kSliceBytes = 512 * 1024;
    platform::BusyRepainter repainter;
    box.setText(QString());
    box.setUndoRedoEnabled(false);
    QTextCursor end(box.document());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', std::min(start + kSliceBytes, text.size() - 1));
        stop = stop == std::string_view::npos ? text.size() : stop + 1;
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromUtf8(text.data() + start, static_cast<qsizetype>(stop - start)));
        start = stop;
        repainter.tick();
    }
}

/// The best of `kRuns` runs of `step`, in seconds; `prepare` runs untimed before each.
double bestOf(const std::function<void()>& prepare, const std::function<void()>& step) {
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        step();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

struct Timing {
    long lines = 0;
    std::uintmax_t bytes = 0;
    double preview = 0; ///< building the numbered text
    double box = 0;     ///< filling the window's preview box and painting it once
    double textBox = 0; ///< the same with the multi-line text box, filled in slices
};

Timing measure(const std::string& folder, long lines, platform::LinePreview& box, platform::RichTextBox& textBox) {
    Timing timing;
    timing.lines = lines;
    const std::string path = folder + "/page-" + std::to_string(lines) + ".html";
    writePage(path, lines);
    timing.bytes = std::filesystem::file_size(path);

    std::string text;
    timing.preview = bestOf([] {},
                            [&] {
                                auto built = tekmiro::numberedPreview(path);
                                if (!std::holds_alternative<std::string>(built))
                                    throw std::runtime_error("cannot read " + path);
                                text = std::move(std::get<std::string>(built));
                            });
    timing.box = bestOf([&] { box.clear(); },
                        [&] {
                            box.setUtf8Text(text);
                            box.repaint();
                        });
    if (box.lineCount() != lines + 1)
        throw std::runtime_error("the preview box holds " + std::to_string(box.lineCount()) + " lines");
    timing.textBox = bestOf([&] { textBox.clear(); },
                            [&] {
                                fillInSlices(textBox, text);
                                textBox.repaint();
                            });
    std::filesystem::remove(path);
    return timing;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::registerFontSubstitutions();
    QApplication::setFont(platform::gothicFont(9));

    std::string folder = (std::filesystem::temp_directory_path() / "preview-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("preview_bench: temporary folder");
        return 1;
    }
    // The boxes at the preview's size in the window (3015 x 2655 twips).
    platform::LinePreview box;
    box.resize(201, 177);
    box.show();
    platform::RichTextBox textBox;
    textBox.setReadOnly(true);
    textBox.resize(201, 177);
    textBox.show();
    // Painting is timed too, so both boxes must be on screen first.
    const auto exposed = [](const QWidget& widget) {
        return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed();
    };
    for (int wait = 0; wait < 100 && !(exposed(box) && exposed(textBox)); ++wait)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!exposed(box) || !exposed(textBox)) {
        std::fprintf(stderr, "preview_bench: the boxes do not come on screen\n");
        std::filesystem::remove_all(folder);
        return 1;
    }

    Timing small, large;
    try {
        small = measure(folder, 50'000, box, textBox);
        large = measure(folder, 500'000, box, textBox);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "preview_bench: %s\n", error.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);

    std::printf("%10s %12s %12s %12s %12s %14s\n", "lines", "bytes", "preview (s)", "box (s)", "both (s)",
                "text box (s)");
    for (const Timing& t : {small, large})
        std::printf("%10ld %12ju %12.4f %12.4f %12.4f %14.4f\n", t.lines, t.bytes, t.preview, t.box, t.preview + t.box,
                    t.textBox);

    const auto report = [](const char* what, double ratio) {
        std::printf("  %-9s %6.2f  %s\n", what, ratio, ratio <= kTargetRatio ? "met" : "MISSED");
    };
    std::printf("\nt(500k)/t(50k), best of %d, target <= %.0f:\n", kRuns, kTargetRatio);
    report("preview", large.preview / small.preview);
    report("box", large.box / small.box);
    report("both", (large.preview + large.box) / (small.preview + small.box));
    std::printf("for comparison, the multi-line text box:\n");
    report("text box", large.textBox / small.textBox);
    report("both", (large.preview + large.textBox) / (small.preview + small.textBox));
    return 0;
}
