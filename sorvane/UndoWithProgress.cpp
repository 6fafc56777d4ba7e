#include "UndoWithProgress.h"

#include "platform/BusyRepainter.h"

#include "history/RunHistory.h"

#include <QProgressBar>

#include <algorithm>
#include <chrono>
#include <future>

namespace sorvane {

namespace {
constexpr std::chrono::milliseconds kLookEvery{50};
}

std::variant<history::UndoOutcome, history::UndoRefusal>
undoWithProgress(QProgressBar& bar, const files::ProgramFolder& programFolder, const files::ProgramFolderLock& held,
                 std::uint64_t run, std::size_t keep, std::optional<std::uint64_t> keepBytes, std::size_t pages) {
    const history::RunHistory history(programFolder);
    // The undo records itself as the next run: its records, written a group at a time before
    // the group's pages are put back, tell how far it has got.
    const std::uint64_t recording = history.nextNumber();
    const int total = static_cast<int>(std::min<std::size_t>(pages, INT32_MAX));
    bar.setRange(0, total);
    bar.setValue(0);
    auto undone = std::async(std::launch::async, [&programFolder, &held, run, keep, keepBytes] {
        return history::undoRun(programFolder, held, run, keep, keepBytes);
    });
    {
        platform::BusyRepainter repainter(bar.window());
        while (undone.wait_for(kLookEvery) != std::future_status::ready) {
            if (auto recorded = history.run(recording); recorded && recorded->kind == history::kRunOfUndo)
                bar.setValue(static_cast<int>(std::min<std::size_t>(recorded->pages.size(), total)));
            repainter.tick();
        }
    }
    bar.setValue(total);
    return undone.get();
}

} // namespace sorvane
