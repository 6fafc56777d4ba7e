// Times the numbered preview of a long page: building its text, then putting the text into
// the preview box the way the window does, for 50,000 and 500,000 lines. Growth should stay
// close to linear.

#include "tekmiro/NumberedPreview.h"
#include "tekmiro/PreviewText.h"

#include "platform/BusyRepainter.h"
#include "platform/Fonts.h"
#include "platform/RichTextBox.h"

#include "store/Cp932.h"

#include <QApplication>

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
#include <unistd.h>
#include <variant>

namespace {

constexpr int kRuns = 3;
constexpr double kTargetRatio = 12.0;

/// Writes `lines` lines of about 60 bytes in code page 932, every third one partly Japanese.
void writePage(const std::string& path, long lines) {
    const store::Cp932& codec = store::Cp932::table();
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
    double box = 0;     ///< filling the preview box and painting it once
};

Timing measure(const std::string& folder, long lines, platform::RichTextBox& box) {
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
                            platform::BusyRepainter repainter;
                            tekmiro::fillPreview(box, text, [&repainter] { repainter.tick(); });
                            box.repaint();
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
    // The preview box at its size in the window (3015 x 2655 twips).
    platform::RichTextBox box;
    box.setReadOnly(true);
    box.resize(201, 177);
    box.show();

    Timing small, large;
    try {
        small = measure(folder, 50'000, box);
        large = measure(folder, 500'000, box);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "preview_bench: %s\n", error.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);

    std::printf("%10s %12s %14s %14s %14s\n", "lines", "bytes", "preview (s)", "box (s)", "both (s)");
    for (const Timing& t : {small, large})
        std::printf("%10ld %12ju %14.4f %14.4f %14.4f\n", t.lines, t.bytes, t.preview, t.box, t.preview + t.box);

    const double previewRatio = large.preview / small.preview;
    const double boxRatio = large.box / small.box;
    const double bothRatio = (large.preview + large.box) / (small.preview + small.box);
    std::printf("\nt(500k)/t(50k), best of %d, target <= %.0f:\n", kRuns, kTargetRatio);
    std::printf("  preview %6.2f  %s\n", previewRatio, previewRatio <= kTargetRatio ? "met" : "MISSED");
    std::printf("  box     %6.2f  %s\n", boxRatio, boxRatio <= kTargetRatio ? "met" : "MISSED");
    std::printf("  both    %6.2f  %s\n", bothRatio, bothRatio <= kTargetRatio ? "met" : "MISSED");
    return 0;
}
