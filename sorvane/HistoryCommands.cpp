/*
 * Carries out the history commands of the command line: listing the runs, printing the pages of
 * one run and undoing a run. Each command reads or changes the history of the given program
 * folder, writes its result to `out` and returns the exit status. Problems with a run or with
 * single pages go to `err`, which keeps the page list on `out` usable as input for another
 * program. The undo also needs the caller to hold the folder lock already.
 */
#include "HistoryCommands.h"

#include "CommandLine.h"
#include "TerminalText.h"

#include "history/HistorySetting.h"
#include "history/RunHistory.h"
#include "history/RunUndo.h"

#include <cstdio>
#include <ctime>

namespace sorvane {

namespace {

// The text has 19 characters, as in "2001-02-03 04:05:06", and fits the buffer with its
// terminator. The time zone is that of the process, so the same run can read differently
// elsewhere.
std::string localTime(std::int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The name of a run means different things by kind: for an undo it is the run that was taken back,
// for the others a batch, a place or a list. A kind not tested here is described as a list.
std::string described(const history::HistoryRun& run) {
    if (run.kind == history::kRunOfUndo)
        return "undo of run " + run.name;
    if (run.kind == history::kRunOfBatch)
        return "batch " + escapedForTerminal(run.name);
    if (run.kind == history::kRunOfUpdate)
        return "update in " + escapedForTerminal(run.name);
    return "list " + escapedForTerminal(run.name);
}

} // namespace

int printHistory(const files::ProgramFolder& programFolder, std::optional<std::uint64_t> keepBytes, std::ostream& out) {
    const history::RunHistory history(programFolder);
    auto runs = history.runs();
    if (runs.empty()) {
        out << "no runs in the history\n";
        return kExitDone;
    }
    out << "  run  time                 pages       size  what\n";
    for (const history::HistoryRun& run : runs) {
        // Only the columns of bounded width go through the buffer. The description is streamed
        // after it, so a long name is not cut off. The widths match the heading above.
        char line[96];
        std::snprintf(line, sizeof line, "%5llu  %s  %5zu  %9s  ", static_cast<unsigned long long>(run.number),
                      localTime(run.time).c_str(), run.pages.size(),
                      history::sizeText(history.sizeOnDisk(run.number)).c_str());
        out << line << described(run) << (run.interrupted ? " (interrupted)" : "") << "\n";
    }
    out << "in all " << history::sizeText(history.sizeOnDisk()) << " on disk, kept within "
        << history::sizeText(keepBytes.value_or(history.defaultSizeKept())) << "\n";
    return out ? kExitDone : kExitUsage;
}

int printRunPages(const files::ProgramFolder& programFolder, std::uint64_t run, const PageListForm& form,
                  std::ostream& out, std::ostream& err) {
    auto found = history::RunHistory(programFolder).run(run);
    if (!found) {
        err << "sorvane: there is no run " << run << " in the history (see sorvane --history)\n";
        return kExitUsage;
    }
    // Nothing but the paths on the output, as they are: an upload reads them.
    const PageList list = pageList(found->pages, form);
    // The flush comes before the test of `out` below, so that a write error held back by buffering
    // still turns into a failing exit status.
    out << list.text << std::flush;
    nameLeftOut(list, err);
    if (!out)
        return kExitUsage;
    // Pages that could not go into the list are named on `err` and make the status incomplete, so
    // a script can tell a partial list from a full one.
    return list.leftOut.empty() ? kExitDone : kExitIncomplete;
}

int undoCommand(const files::ProgramFolder& programFolder, const files::ProgramFolderLock& held,
                std::optional<std::uint64_t> run, std::size_t keep, std::optional<std::uint64_t> keepBytes,
                std::ostream& out, std::ostream& err) {
    auto undone = history::undoRun(programFolder, held, run, keep, keepBytes);
    // A refusal carries no outcome, so it returns before std::get, which would throw on the other
    // alternative.
    if (auto* refusal = std::get_if<history::UndoRefusal>(&undone)) {
        switch (refusal->reason) {
        case history::UndoRefusal::Reason::NoRuns:
            err << "sorvane: there is no run in the history to undo\n";
            break;
        case history::UndoRefusal::Reason::NoSuchRun:
            err << "sorvane: there is no run " << refusal->run << " in the history (see sorvane --history)\n";
            break;
        case history::UndoRefusal::Reason::HistoryUnwritable:
            err << "sorvane: nothing was undone: cannot write the history folder "
                << escapedForTerminal(refusal->error.path) << ": " << refusal->error.cause() << "\n";
            break;
        }
        return kExitUsage;
    }
    const history::UndoOutcome& outcome = std::get<history::UndoOutcome>(undone);
    for (const std::string& path : outcome.changedSince)
        err << "not restored, changed since run " << outcome.undone << ": " << escapedForTerminal(path) << "\n";
    for (const files::FileError& failure : outcome.failed)
        err << "not restored, cannot put back " << escapedForTerminal(failure.path) << ": " << failure.cause() << "\n";
    const char* pages = outcome.restoredCount == 1 ? " page" : " pages";
    // Here the call completed an undo that had been cut short, and the count covers only the pages
    // restored now, hence "more".
    if (outcome.finished) {
        out << "finished the interrupted undo run " << *outcome.finished << ": restored " << outcome.restoredCount
            << " more" << pages << " of run " << outcome.undone << "\n";
    } else {
        out << "restored " << outcome.restoredCount << pages << " of run " << outcome.undone;
        if (outcome.recordedAs)
            out << " (this undo is run " << *outcome.recordedAs << ")";
        out << "\n";
    }
    // One page left unrestored is enough for the incomplete status: with three restored and one
    // changed since, the output still says "restored 3 pages".
    return outcome.changedSince.empty() && outcome.failed.empty() ? kExitDone : kExitIncomplete;
}

} // namespace sorvane
