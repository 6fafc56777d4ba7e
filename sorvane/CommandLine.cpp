/*
 * Turns the words of a headless start into one action on the program folder and gives its exit
 * status. runCommandLine takes the options out of a copy of the words until the command and its
 * operand are left, checks how they go together, and then takes the folder lock and opens the
 * store, in that order. Printing the history or a run's pages returns before the lock. A run of a
 * list or a batch goes through HeadlessRuns, which holds the current settings, the sink and the
 * counts, while a HistoryRecorder started beforehand records the replaced pages. The changed list
 * is read back from that record after the run.
 */
#include "CommandLine.h"

#include "AccessImportCommand.h"
#include "BatchCatalog.h"
#include "BatchRun.h"
#include "ChangedPages.h"
#include "ConsoleRunSink.h"
#include "DryRun.h"
#include "HistoryCommands.h"
#include "ListEncodingCommand.h"
#include "ReplacementRun.h"
#include "StoredListSettings.h"
#include "TerminalText.h"

#include "history/HistoryRecorder.h"
#include "history/HistorySetting.h"
#include "history/RunHistory.h"

#include "files/ProgramFolderLock.h"
#include "store/Store.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace sorvane {

namespace {

// Shown when --help is the one argument; beside other words it counts as an unknown argument. The
// statuses listed at its end are those of ExitStatus in CommandLine.h, so a change to either has
// to be made in both.
constexpr const char* kHelp =
    "Usage: sorvane [--init-store | --run-list NAME [--wait] | --run-batch NAME [--wait] | --where | --help]\n"
    "       sorvane (--run-list NAME | --run-batch NAME) --dry-run [--summary] [--wait]\n"
    "       sorvane --import-access FILE [--map WINDOWS_PREFIX=FOLDER ...] [--into-existing]\n"
    "       sorvane (--run-list NAME | --run-batch NAME) --changed-list FILE [-0] [--relative-to FOLDER]\n"
    "       sorvane --history | --history RUN --pages [-0] [--relative-to FOLDER]\n"
    "       sorvane --undo [RUN] [--wait] | --keep-runs N | --keep-size SIZE\n"
    "       sorvane --list-encoding NAME [cp932 | utf-8 | euc-jp]\n"
    "\n"
    "Without arguments sorvane opens its runs. With one of these it runs headless:\n"
    "\n"
    "  --init-store      create data.ini and an empty store data.mdb in the data folder\n"
    "                    (see --where) where they are missing; an existing data.mdb is never\n"
    "                    touched\n"
    "  --run-list NAME   run the stored update list NAME, exactly as picking it in the window\n"
    "                    and pressing the update button would: the extension, the start and end\n"
    "                    codes and the folders from the store, the content from the list's\n"
    "                    content file (empty when the list names none; a list whose content\n"
    "                    file is missing is refused)\n"
    "  --run-batch NAME  run every list that the stored batch NAME marks, top to bottom, exactly\n"
    "                    as choosing the batch in the batch window and pressing its update\n"
    "                    button would\n"
    "  --dry-run         with --run-list or --run-batch: collect and match exactly as the run\n"
    "                    would, change nothing, and print a unified diff of every page that\n"
    "                    would change (decoded from the page's encoding; a byte that is not\n"
    "                    a character of it and a control character show as \\xNN, CR and LF\n"
    "                    as \"␍\" and \"␊\"; where CRs become CR LF, every line of the page shows\n"
    "                    its line end), then a summary with the pages per encoding; the exit\n"
    "                    status is the one the run would give\n"
    "  --summary         with --dry-run, print only the summary\n"
    "  --wait            when another run or update of this program folder is going on, wait\n"
    "                    for it to end instead of refusing at once\n"
    "  --import-access FILE\n"
    "                    make a new store in the data folder from the update lists, their\n"
    "                    folders and the batches of FILE, a data.mdb (Access) of the earlier\n"
    "                    Windows programs, which is only read; the paths of content files and\n"
    "                    folders become paths of this machine\n"
    "  --map WINDOWS_PREFIX=FOLDER\n"
    "                    with --import-access, may be repeated: paths that begin with\n"
    "                    WINDOWS_PREFIX (C:\\site, \\\\server\\share; case and the direction of\n"
    "                    the separators do not matter) begin with the absolute FOLDER instead,\n"
    "                    the longest prefix winning; every other \"\\\" becomes \"/\". A path that\n"
    "                    no prefix matches is named and imported with its \"\\\" turned to \"/\"\n"
    "  --into-existing   with --import-access, add to the existing store instead; lists and\n"
    "                    batches whose names it has already are named and left out\n"
    "  --history         list the runs kept in the history, newest first, with the room each\n"
    "                    takes on disk: each run and each update of the windows keeps the old\n"
    "                    content of every page it replaced\n"
    "  --history RUN --pages\n"
    "                    print the pages that run RUN changed, one path a line and nothing else,\n"
    "                    for an upload (rsync --files-from=-); a path that holds a line break\n"
    "                    is left out and named on standard error\n"
    "  -0, --null        with --pages or --changed-list: end each path with a NUL instead of a\n"
    "                    line end (rsync --from0, xargs -0); no path is left out\n"
    "  --relative-to FOLDER\n"
    "                    with --pages or --changed-list: print the paths relative to FOLDER;\n"
    "                    pages outside it are left out and named on standard error\n"
    "  --changed-list FILE\n"
    "                    with --run-list or --run-batch: when the run ends, write the pages it\n"
    "                    changed to FILE as --pages prints them (whole, replacing FILE; also\n"
    "                    when the run named pages it could not handle). A page already up to\n"
    "                    date is never changed, so an upload of the list sends only new pages\n"
    "  --undo [RUN]      put back the old content of every page of run RUN (the newest when\n"
    "                    none is given) whose content is still what the run gave it; pages\n"
    "                    changed since are named and left alone; the undo is a run of its own;\n"
    "                    when the newest run is an undo that was interrupted, it finishes that\n"
    "                    undo instead\n"
    "  --keep-runs N     keep the last N runs in the history (20 until set; remembered); may\n"
    "                    go with --run-list or --run-batch\n"
    "  --keep-size SIZE  keep the history within SIZE on disk (bytes, or 500M, 2G, 1.5T; until\n"
    "                    set the smaller of 2G and a tenth of its file system; remembered): the\n"
    "                    oldest runs go first, never the run being made; may go with\n"
    "                    --run-list or --run-batch\n"
    "  --list-encoding NAME [ENCODING]\n"
    "                    print, or set to cp932, utf-8 or euc-jp, the encoding that the list\n"
    "                    NAME gives pages without a byte order mark or declaration\n"
    "  --where           print the folder that holds data.mdb, data.ini and the scratch files\n"
    "\n"
    "Each page is read and written in its own encoding: a UTF-8 byte order mark; else a\n"
    "declaration in its first 1,024 bytes (<meta charset>, <meta http-equiv=\"Content-Type\">,\n"
    "<?xml encoding>); else UTF-8 when it is well-formed UTF-8 with a character of more than\n"
    "one byte, the list's encoding when it is plain ASCII, and code page 932 (EUC-JP for an\n"
    "EUC-JP list) otherwise. A page in UTF-16 or UTF-32, in ISO-2022-JP, or whose encoding\n"
    "cannot hold a character of the codes or the content, is named and left as it was. A\n"
    "content file is UTF-8 when it has a UTF-8 byte order mark or is well-formed UTF-8 with a\n"
    "character of more than one byte, else code page 932.\n"
    "  --help            show this text\n"
    "\n"
    "Messages go to standard output, problems to standard error. Exit status:\n"
    "  0  every run completed and updated every file that had a block; an import\n"
    "     brought every row over and mapped every path\n"
    "  1  a run refused with a message (no codes, no file found, a content file that\n"
    "     is missing or holds a byte that is no character of its encoding) and changed\n"
    "     no file of its list\n"
    "  2  a usage error, a store that cannot be opened or written (missing, damaged,\n"
    "     read-only, in use by another program), another run or update of this\n"
    "     program folder going on (without --wait), no list or batch of that name, a\n"
    "     history folder without room for the old content of the first page to change\n"
    "     (the run stopped there and changed nothing), or\n"
    "     an Access file that cannot be imported (not an Access file, damaged,\n"
    "     unreadable); an import that fails leaves the store as it was\n"
    "  3  the runs completed but some files or folders could not be handled; they are\n"
    "     named on standard error and were left as they were (but for a page named as\n"
    "     updated without the file system confirming it on disk); or an import named paths\n"
    "     that no --map prefix matched or rows that it left out; or an undo named pages\n"
    "     changed since the run, or pages it could not put back; or a list of pages left\n"
    "     pages out, or the changed list could not be written\n";

/// The lists the command line runs, each taken from the store, with what their runs came to.
class HeadlessRuns {
public:
    // Keeps references to the store, the folder, the lock and the streams, so all of them must
    // outlive this object. A null `dryRun` means real runs.
    HeadlessRuns(store::Store& store, const files::ProgramFolder& programFolder, const files::ProgramFolderLock& held,
                 std::ostream& out, std::ostream& err, DryRun* dryRun)
        : store_(store), programFolder_(programFolder), held_(held), catalog_(store), sink_(out, err), err_(err),
          dryRun_(dryRun) {}

    // The two failures are kept apart for the messages: readable has already named an unreadable
    // content file when pick returns, while for a missing list the caller still has to say so.
    enum class Pick { Loaded, NoSuchList, ContentUnreadable };

    /// Takes the list `name` from the store, as a batch takes each of its lists. A content file
    /// that exists but cannot be read keeps the list from running: headless, nobody would see what
    /// it ran with.
    Pick pick(const std::string& name) {
        // A missing list returns before settings_ is touched. An unreadable content file is found
        // after settings_ has been replaced, so renewal may follow a pick only when it gave
        // Loaded.
        auto settings = storedListSettings(catalog_, name);
        if (!settings)
            return Pick::NoSuchList;
        settings_ = std::move(*settings);
        return readable(name, settings_) ? Pick::Loaded : Pick::ContentUnreadable;
    }

    /// Runs the lists `marked` of a batch in order; false where any was refused.
    bool runBatch(const std::vector<std::string>& marked) {
        // The callback answers whether a list ran to its end; a list with an unreadable content
        // file answers false without reaching renewal. The result of runBatchLists has the
        // opposite sense of this method's, hence the negation.
        return !runBatchLists(catalog_, marked, [this](const std::string& name, const ListSettings& settings) {
            settings_ = settings;
            return readable(name, settings_) && renewal();
        });
    }

    /// Runs record the old contents they replace into `history`.
    void recordInto(history::HistoryRecorder* history) { history_ = history; }

    // Runs the list whose settings are in settings_, which pick or runBatch must have filled just
    // before; false when the run was refused. A dry run looks at the same settings and reports to
    // the same sink, but makes no ReplacementRun, so it leaves counts_ at its start value.
    bool renewal() {
        if (dryRun_)
            return dryRun_->look(store_, programFolder_, settings_, sink_);
        ReplacementRun run(store_, programFolder_, held_, sink_, history_);
        const bool done = run.renewal(settings_);
        // Added before the result is looked at, so the total of a batch also takes in what a
        // refused list counted.
        counts_ += run.counts();
        return done;
    }

    // One sink serves every list of a batch, so a problem in the first list still shows here after
    // the last one.
    bool hadProblems() const { return sink_.hadProblems(); }

    /// How the runs so far came to, page by page, on the error stream: the output stays the program's.
    void tellCounts() const { err_ << endCountsLine(counts_) << "\n"; }

private:
    /// Whether the list's content file could be read; says so where not.
    bool readable(const std::string& name, const ListSettings& settings) {
        // Checked before a run is made, so an unreadable content file is told once here, with the
        // list's name, and the list does not run with other content in its place.
        if (!settings.unreadableContentFile)
            return true;
        err_ << "sorvane: list \"" << escapedForTerminal(name) << "\" not run, cannot read its content file "
             << escapedForTerminal(settings.unreadableContentFile->path) << ": "
             << settings.unreadableContentFile->cause() << "\n";
        return false;
    }

    store::Store& store_;
    const files::ProgramFolder& programFolder_;
    // The lock that runCommandLine acquired; each ReplacementRun is handed it, so it has to stay
    // held for as long as this object runs lists.
    const files::ProgramFolderLock& held_;
    ListCatalog catalog_;
    ConsoleRunSink sink_;
    std::ostream& err_;
    // Null for a real run; otherwise renewal sends every list to it.
    DryRun* dryRun_;
    // Null until recordInto is called, and null throughout a dry run, which has no recorder. The
    // recorder belongs to runList or runBatch, not to this object.
    history::HistoryRecorder* history_ = nullptr;
    // The list that renewal takes next; pick and the callback of runBatch overwrite it, so it
    // holds one list at a time.
    ListSettings settings_;
    // The sum over all lists run so far, not the counts of the last one.
    RunCounts counts_;
};

/// Starts the history of a run (none for a dry run); false, said on `err`, when it cannot be kept.
bool startHistory(std::optional<history::HistoryRecorder>& history, store::Store& store,
                  const files::ProgramFolder& programFolder, std::string_view kind, const std::string& name,
                  const DryRun* dryRun, std::ostream& err) {
    // Leaves `history` empty, which the callers pass on as a null recorder and writeChangedList
    // takes as nothing to write.
    if (dryRun)
        return true;
    // The limits are read from the store at this moment, so a --keep-runs or --keep-size given
    // with the same command, stored earlier in runCommandLine, already holds for this run.
    auto started = history::HistoryRecorder::start(programFolder, kind, name, history::runsToKeep(store),
                                                   history::sizeToKeep(store));
    // The message can promise that nothing was changed because the recorder is started before the
    // first list runs. Both callers must therefore stop when this returns false.
    if (auto* error = std::get_if<files::FileError>(&started)) {
        err << "sorvane: nothing was changed: cannot write the history folder " << escapedForTerminal(error->path)
            << ": " << error->cause() << "\n";
        return false;
    }
    // Moved into the caller's optional before its address is taken for recordInto, so the pointer
    // that the runs use refers to the recorder's final place.
    history.emplace(std::move(std::get<history::HistoryRecorder>(started)));
    return true;
}

// Prints the closing lines and picks the exit status, the first case that fits winning. In a batch
// where one list was refused and another left pages unhandled, the status is 1, not 3.
int finished(bool refused, const HeadlessRuns& runs, const DryRun* dryRun,
             const std::optional<history::HistoryRecorder>& history, std::ostream& out) {
    // A dry run changed nothing, so it ends with its own summary and has neither the closing line
    // nor the counts.
    if (dryRun)
        dryRun->printSummary();
    else {
        // Printed before `refused` is looked at, so a batch with a refused list still gets the
        // closing line and the counts of the lists that did run.
        out << "更新終了！！\n";
        runs.tellCounts();
    }
    if (refused)
        return kExitRefused;
    // A history without room for the first old page stopped the run before it changed anything.
    if (history && history->stoppedForRoom() && history->recordedPages() == 0)
        return kExitUsage;
    // Also reached when the history ran out of room after one or more pages were recorded: pages
    // may have been changed by then, so status 2 would no longer be true.
    return runs.hadProblems() ? kExitIncomplete : kExitDone;
}

/// Where and how a run writes the pages it changed.
struct ChangedListRequest {
    // Not empty, and found writable by checkWritable before the run starts; writing it can still
    // fail afterwards, which writeChangedList reports.
    std::string file;
    PageListForm form;
};

/// Writes the pages that the run recorded in `history` to the file of `request`, once the run has
/// ended; gives `status`, made 3 where pages were left out or the file could not be written.
int writeChangedList(const ChangedListRequest* request, std::optional<history::HistoryRecorder>& history,
                     const files::ProgramFolder& programFolder, int status, std::ostream& err) {
    // No request means that --changed-list was not given. An empty `history` means a dry run,
    // which has no changed pages to list.
    if (!request || !history)
        return status;
    // The run is read back from the history folder by its number, not from the recorder in memory,
    // so the recorder has to finish its record first.
    history->finish();
    // A run that changed nothing leaves no run in the history: its list is empty.
    auto run = history::RunHistory(programFolder).run(history->number());
    const PageList list = pageList(run ? run->pages : std::vector<history::HistoryPage>{}, request->form);
    nameLeftOut(list, err);
    bool complete = list.leftOut.empty();
    // Written even when the list is empty or the run was refused: otherwise FILE would keep the
    // pages of an earlier run and the next upload would send them again.
    if (auto failure = writeWholeFile(request->file, list.text)) {
        err << "sorvane: cannot write the changed list " << escapedForTerminal(failure->path) << ": "
            << failure->cause() << "\n";
        complete = false;
    }
    // Only a clean 0 turns into 3. With one page left out, 0 becomes 3, while a refused run stays
    // 1 and a run that stopped for room stays 2, since those say more about what happened.
    return status == kExitDone && !complete ? kExitIncomplete : status;
}

// Picks the list, starts the history, runs the list and then writes the changed list. The pick
// comes first so that a wrong name or an unreadable content file starts no recorder.
int runList(store::Store& store, const std::string& name, const files::ProgramFolder& programFolder,
            const files::ProgramFolderLock& held, DryRun* dryRun, const ChangedListRequest* changedList,
            std::ostream& out, std::ostream& err) {
    HeadlessRuns runs(store, programFolder, held, out, err, dryRun);
    switch (runs.pick(name)) {
    case HeadlessRuns::Pick::NoSuchList:
        err << "sorvane: there is no update list named \"" << escapedForTerminal(name) << "\"\n";
        return kExitUsage;
    // Nothing is printed here because readable has already named the file and the cause.
    case HeadlessRuns::Pick::ContentUnreadable:
        return kExitUsage;
    case HeadlessRuns::Pick::Loaded:
        break;
    }
    std::optional<history::HistoryRecorder> history;
    if (!startHistory(history, store, programFolder, history::kRunOfList, name, dryRun, err))
        return kExitUsage;
    // The recorder lives in this function's optional, so its address holds until the function
    // returns, which is after the run and the writing of the changed list.
    runs.recordInto(history ? &*history : nullptr);
    // A refused list skips finished, so no closing line, counts or dry-run summary follow its
    // message; the changed list is still written.
    if (!runs.renewal())
        return writeChangedList(changedList, history, programFolder, kExitRefused, err);
    // finished is evaluated before writeChangedList is entered, so it looks at the recorder's
    // state before the record is closed, and the closing lines come before any message about the
    // changed list.
    return writeChangedList(changedList, history, programFolder, finished(false, runs, dryRun, history, out), err);
}

// Differs from runList in that one refused list does not skip the closing lines: the outcome of
// the whole batch goes through finished.
int runBatch(store::Store& store, const std::string& name, const files::ProgramFolder& programFolder,
             const files::ProgramFolderLock& held, DryRun* dryRun, const ChangedListRequest* changedList,
             std::ostream& out, std::ostream& err) {
    BatchCatalog batches(store);
    auto names = batches.batchNames();
    // The name is looked up before the history is started, so a wrong name ends with status 2 and
    // no recorder.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        err << "sorvane: there is no batch named \"" << escapedForTerminal(name) << "\"\n";
        return kExitUsage;
    }
    std::vector<ListEntry> rows = batches.lists();
    // Runs parallel to `rows`: marked[i] belongs to rows[i], so neither may be sorted or filtered
    // before the loop below.
    std::vector<bool> marked = markedRows(rows, batches.members(name));
    HeadlessRuns runs(store, programFolder, held, out, err, dryRun);
    std::optional<history::HistoryRecorder> history;
    if (!startHistory(history, store, programFolder, history::kRunOfBatch, name, dryRun, err))
        return kExitUsage;
    runs.recordInto(history ? &*history : nullptr);
    std::vector<std::string> markedLists;
    // Keeps the order of the rows, which is the order in which the lists run. With rows A, B, C
    // and marks true, false, true the batch runs A and then C.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (marked[row])
            markedLists.push_back(rows[row].name);
    }
    const bool refused = !runs.runBatch(markedLists);
    return writeChangedList(changedList, history, programFolder, finished(refused, runs, dryRun, history, out), err);
}

/// Takes the flag named by any of `names` out of `words`; whether it was there.
bool takeFlag(std::vector<std::string>& words, std::initializer_list<std::string_view> names) {
    // Takes out the first match alone. A flag given twice, or as both -0 and --null, leaves one
    // word behind, which then counts as an ordinary word when the command's length is checked.
    auto found = std::find_if(words.begin(), words.end(), [&names](const std::string& word) {
        return std::find(names.begin(), names.end(), word) != names.end();
    });
    if (found == words.end())
        return false;
    words.erase(found);
    return true;
}

/// Takes `name` and the word after it, its value, out of `words`: nothing when `name` is not
/// there, an empty value when it is the last word.
std::optional<std::string> takeOption(std::vector<std::string>& words, std::string_view name) {
    // From {--run-list, A, --keep-size, 2G} this takes "2G" and leaves {--run-list, A}. The next
    // word is taken as the value whatever it looks like, even when it begins with a dash.
    auto found = std::find(words.begin(), words.end(), name);
    if (found == words.end())
        return std::nullopt;
    // Giving an empty value instead of nothing lets the caller tell an option without its value
    // from an option that was not given.
    if (found + 1 == words.end()) {
        words.erase(found);
        return std::string();
    }
    // Copied before the erase, which moves the later words down and makes `found` invalid.
    std::string value = *(found + 1);
    words.erase(found, found + 2);
    return value;
}

/// `text` as a whole number of 1 or more.
std::optional<std::uint64_t> positiveNumber(const std::string& text) {
    std::uint64_t number = 0;
    // from_chars skips no blanks and takes no plus sign, and for an unsigned number no minus
    // either. "20" gives 20; "12x" fails because reading stops before the x, "0" fails the last
    // test, and a number above 64 bits comes back as an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number == 0)
        return std::nullopt;
    return number;
}

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, const files::ProgramFolder& programFolder,
                   std::ostream& out, std::ostream& err) {
    // Covers everything down to the runs themselves, so a StoreError thrown while settings are
    // read or a list is run ends as a message and status 2 instead of leaving this function.
    try {
        if (arguments.size() == 1 && arguments[0] == "--help") {
            out << kHelp;
            return kExitDone;
        }
        // Handed over with its arguments untouched, since it has options of its own, and
        // recognised only as the first word. Reading arguments[0] relies on the caller giving at
        // least one argument.
        if (arguments[0] == "--import-access")
            return runImportAccessCommand(arguments, programFolder, out, err);
        // Each step below takes its options out of this copy, so options may stand before or after
        // the command. "--wait --run-list A --keep-runs 5" ends as {--run-list, A}, and the later
        // checks can simply compare lengths.
        std::vector<std::string> words = arguments;
        auto wait = std::find(words.begin(), words.end(), "--wait");
        const bool waiting = wait != words.end();
        if (waiting)
            words.erase(wait);
        // Takes its own words out of `words` too; an empty result means that the command is not a
        // dry run.
        std::optional<DryRun> dryRun = takeDryRunOptions(words, out);
        std::optional<std::size_t> keepRuns;
        if (auto keep = std::find(words.begin(), words.end(), "--keep-runs"); keep != words.end()) {
            // With --keep-runs as the last word the empty text is no number, so the function
            // returns here and the erase below can count on two words being there.
            keepRuns = positiveNumber(keep + 1 == words.end() ? std::string() : *(keep + 1));
            if (!keepRuns) {
                err << "sorvane: --keep-runs needs a number of runs, 1 or more\n";
                return kExitUsage;
            }
            words.erase(keep, keep + 2);
        }
        std::optional<std::uint64_t> keepSize;
        if (auto size = takeOption(words, "--keep-size")) {
            keepSize = history::parseSize(*size);
            if (!keepSize) {
                err << "sorvane: --keep-size needs a size: a number of bytes, or with K, M, G or T (500M, 2G)\n";
                return kExitUsage;
            }
        }
        const bool keeping = keepRuns || keepSize;
        const bool pages = takeFlag(words, {"--pages"});
        PageListForm form;
        form.nul = takeFlag(words, {"-0", "--null"});
        form.relativeTo = takeOption(words, "--relative-to");
        std::optional<std::string> changedListFile = takeOption(words, "--changed-list");
        // Empty covers both an option that is the last word and one given an empty value. When
        // both options are empty, the message names --changed-list.
        if ((form.relativeTo && form.relativeTo->empty()) || (changedListFile && changedListFile->empty())) {
            err << "sorvane: "
                << (changedListFile && changedListFile->empty() ? "--changed-list needs a file"
                                                                : "--relative-to needs a folder")
                << "\n";
            return kExitUsage;
        }
        // Answered before the lock and the store, as it needs just the program folder and the
        // number. Exactly {--history, RUN} must be left, so a stray word or a run number of 0 is
        // refused.
        if (pages) {
            std::optional<std::uint64_t> run =
                words.size() == 2 && words[0] == "--history" ? positiveNumber(words[1]) : std::nullopt;
            if (!run || keeping || dryRun || changedListFile) {
                err << "sorvane: --pages goes with --history RUN (see sorvane --history)\n";
                return kExitUsage;
            }
            return printRunPages(programFolder, *run, form, out, err);
        }
        // The --pages case has returned by now, so the changed list is the one remaining use for
        // these two options.
        if ((form.nul || form.relativeTo) && !changedListFile) {
            err << "sorvane: -0 and --relative-to go with --pages or --changed-list\n";
            return kExitUsage;
        }
        // Takes no folder lock, so the history can be listed while another run is going on.
        if (words.size() == 1 && words[0] == "--history" && !keeping && !dryRun && !changedListFile) {
            // The room kept is a setting of the store; a history without a store keeps the default.
            auto opened = store::Store::open(programFolder);
            auto* store = std::get_if<store::Store>(&opened);
            return printHistory(programFolder, store ? history::sizeToKeep(*store) : std::nullopt, out);
        }
        std::optional<std::uint64_t> undoing;
        const bool undo = !words.empty() && words[0] == "--undo";
        // A bare --undo leaves `undoing` empty, which stands for the newest run. With more than
        // one operand nothing is read here and the check of all commands below refuses it.
        if (undo && words.size() == 2) {
            undoing = positiveNumber(words[1]);
            if (!undoing) {
                err << "sorvane: --undo takes the number of a run (see sorvane --history)\n";
                return kExitUsage;
            }
        }
        const bool runs = words.size() == 2 && (words[0] == "--run-list" || words[0] == "--run-batch");
        // A dry run changes no page and has no history to read the pages from, so it cannot go
        // with a changed list.
        if (changedListFile) {
            if (!runs || dryRun) {
                err << "sorvane: --changed-list goes with --run-list or --run-batch, without --dry-run\n";
                return kExitUsage;
            }
            // Found out before the run, not after it.
            if (auto failure = checkWritable(*changedListFile)) {
                err << "sorvane: nothing was run: cannot write the changed list " << escapedForTerminal(failure->path)
                    << ": " << failure->cause() << "\n";
                return kExitUsage;
            }
        }
        std::optional<ChangedListRequest> changedList;
        if (changedListFile)
            changedList = ChangedListRequest{*changedListFile, form};
        // The keep options alone are a command of their own: they are stored and the limits
        // printed.
        const bool onlyKeep = words.empty() && keeping && !dryRun;
        // Two words print the encoding, three set it. The keep options are refused here, though
        // they may go with a run or an undo.
        const bool listEncoding =
            (words.size() == 2 || words.size() == 3) && words[0] == "--list-encoding" && !keeping && !dryRun;
        // Past this check `words` is empty just for onlyKeep; otherwise words[0] is --run-list,
        // --run-batch, --list-encoding or --undo. The last lines of this function rely on that
        // when they read words[0] and take whatever is left as a batch.
        if (!(runs || onlyKeep || listEncoding || (undo && words.size() <= 2 && !dryRun))) {
            err << "sorvane: unknown arguments; see sorvane --help\n";
            return kExitUsage;
        }
        // Acquired before the store is opened, so that after --wait the settings and lists are
        // read as the earlier run left them. `acquired` owns the lock until this function returns.
        auto acquired = files::ProgramFolderLock::acquire(
            programFolder, waiting ? files::ProgramFolderLock::Wait::UntilFree : files::ProgramFolderLock::Wait::No);
        if (auto* refusal = std::get_if<files::LockRefusal>(&acquired)) {
            if (refusal->heldElsewhere)
                err << "sorvane: another run or update of the program folder " << escapedForTerminal(refusal->folder)
                    << " is going on; nothing was done (add --wait to wait for it)\n";
            else
                err << "sorvane: cannot hold the program folder " << escapedForTerminal(refusal->folder) << ": "
                    << std::strerror(refusal->error) << "\n";
            return kExitUsage;
        }
        const auto& held = std::get<files::ProgramFolderLock>(acquired);
        auto opened = store::Store::open(programFolder);
        if (auto* error = std::get_if<store::StoreOpenError>(&opened)) {
            err << "sorvane: " << error->describe() << "\n";
            return kExitUsage;
        }
        auto& store = std::get<store::Store>(opened);
        // Stored before the command is carried out, so the run or undo of the same command already
        // works with the new limits. They stay stored even if that run is then refused.
        if (keepRuns)
            history::setRunsToKeep(store, *keepRuns);
        if (keepSize)
            history::setSizeToKeep(store, *keepSize);
        // Reads both limits back from the store instead of repeating the arguments: after
        // --keep-runs 5 with no size ever set, it prints 5 and the default size for this history
        // folder.
        if (onlyKeep) {
            out << "the history keeps the last " << history::runsToKeep(store) << " runs within "
                << history::sizeText(
                       history::sizeToKeep(store).value_or(history::RunHistory(programFolder).defaultSizeKept()))
                << "\n";
            return kExitDone;
        }
        if (listEncoding)
            return listEncodingCommand(store, words, out, err);
        if (undo)
            return undoCommand(programFolder, held, undoing, history::runsToKeep(store), history::sizeToKeep(store),
                               out, err);
        // Null when no changed list was asked for; it points into `changedList`, which outlives
        // the run.
        const ChangedListRequest* listRequest = changedList ? &*changedList : nullptr;
        if (words[0] == "--run-list")
            return runList(store, words[1], programFolder, held, dryRun ? &*dryRun : nullptr, listRequest, out, err);
        return runBatch(store, words[1], programFolder, held, dryRun ? &*dryRun : nullptr, listRequest, out, err);
    } catch (const store::StoreError& error) {
        err << "sorvane: " << error.what() << "\n";
        return kExitUsage;
    }
}

} // namespace sorvane
