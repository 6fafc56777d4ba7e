/*
 * Prints what a run reports: messages and pages updated in place on the output stream, refusals
 * and problems on the error stream. Paths pass through escapedForTerminal, so that control
 * characters in a file name do not reach the terminal. Of the reports, problems alone sets the
 * flag behind hadProblems, from which the command line gets status 3; a refusal reaches it through
 * the result of the run. endCountsLine is separate and words the totals once the runs have ended.
 */
#include "ConsoleRunSink.h"

#include "TerminalText.h"

#include "files/FileError.h"
#include "text/Cp932.h"

#include <cstdio>
#include <cstring>

namespace sorvane {

// With 1 updated, 3 untouched and 2 named it gives "1 page updated, 3 already up to date or
// without a block, 2 named (not updated)". With none updated the line begins "no page updated: "
// instead of showing a zero.
std::string endCountsLine(const RunCounts& counts) {
    const std::string others = std::to_string(counts.untouched) + " already up to date or without a block, " +
                               std::to_string(counts.named) + " named (not updated)";
    if (counts.updated == 0)
        return "no page updated: " + others;
    return std::to_string(counts.updated) + (counts.updated == 1 ? " page" : " pages") + " updated, " + others;
}

// The second string has no place in the console output and is dropped.
void ConsoleRunSink::message(const std::string& text, const std::string&) {
    out_ << text << "\n";
}

void ConsoleRunSink::contentFileMissing(const std::string& path) {
    err_ << "nothing was changed: the list's content file " << escapedForTerminal(path) << " is missing\n";
}

// Builds a FileError just to word the error number as the other file messages do.
void ConsoleRunSink::contentFileUnreadable(const std::string& path, int error) {
    err_ << "nothing was changed: cannot read the list's content file " << escapedForTerminal(path) << ": "
         << files::FileError{path, error}.cause() << "\n";
}

void ConsoleRunSink::contentHasForeignByte(const ForeignByte& foreignByte) {
    // A byte takes four characters and the closing NUL, so eight are enough; two digits are always
    // shown, 9 as 0x09.
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", foreignByte.byte);
    err_ << "nothing was changed: the content file " << escapedForTerminal(foreignByte.path) << " holds the byte "
         << byte << " at line " << foreignByte.line << ", column " << foreignByte.column
         << ", which is not code page 932\n";
}

void ConsoleRunSink::scratchNotWritable(const std::string& path, int error) {
    err_ << "nothing was changed: cannot write " << escapedForTerminal(path) << ": " << std::strerror(error) << "\n";
}

// These pages were updated, so they go to the output stream and do not count as problems. The one
// scratch path is repeated on each line, so every line can be read by itself.
void ConsoleRunSink::updatedInPlace(const std::vector<std::string>& paths, const std::string& scratch) {
    for (const std::string& path : paths)
        out_ << "updated in place (its folder cannot be written; the new content was first kept whole in "
             << escapedForTerminal(scratch) << "): " << escapedForTerminal(path) << "\n";
}

void ConsoleRunSink::problems(const std::vector<FileProblem>& problems) {
    // Not cleared by later calls, so one problem in any list of a batch gives the whole command
    // status 3, unless a graver status applies.
    hadProblems_ = true;
    for (const FileProblem& problem : problems) {
        const std::string path = escapedForTerminal(problem.path);
        const std::string cause = files::FileError{problem.path, problem.error}.cause();
        // Has no default, so a compiler can warn when a new Kind is added without a message here.
        switch (problem.kind) {
        case FileProblem::Kind::FolderUnreadable:
            err_ << "cannot list the folder " << path << ": " << cause << "\n";
            break;
        case FileProblem::Kind::FolderNotAbsolute:
            err_ << "folder row not used, it is not a full path (it must begin with \"/\"): " << path << "\n";
            break;
        case FileProblem::Kind::FileUnreadable:
            err_ << "not updated, cannot read " << path << ": " << cause << "\n";
            break;
        case FileProblem::Kind::FileNotReplaced:
            err_ << "not updated, cannot replace " << path << ": " << cause << "\n";
            break;
        case FileProblem::Kind::LinkNotFollowed:
            err_ << "not updated, link, not followed: " << path << "\n";
            break;
        case FileProblem::Kind::Unterminated:
            err_ << "not updated, a start code has no end code after it in " << path << "\n";
            break;
        case FileProblem::Kind::CopyScratchUnwritable: {
            std::string scratch = problem.scratch;
            // The folder is what stands before the last slash: "/a/b/page.tmp" gives "/a/b".
            std::string folder = scratch.substr(0, scratch.rfind('/'));
            err_ << "not updated, " << path << ": cannot write the scratch file " << escapedForTerminal(scratch)
                 << " in the program folder " << escapedForTerminal(folder) << ": " << cause << "\n";
            break;
        }
        case FileProblem::Kind::HistoryNotKept:
            // Here problem.scratch holds the history folder. A known amount of missing room means
            // that the whole run stopped at this page; with 0 just this page was left as it was.
            if (problem.roomNeeded > 0) {
                err_ << "the run stopped before " << path << ": the history folder "
                     << escapedForTerminal(problem.scratch) << " needs at least " << problem.roomNeeded
                     << " more bytes to keep its old content (" << cause << "); no page after it was changed\n";
                break;
            }
            err_ << "not updated, " << path << ": cannot keep its old content in the history folder "
                 << escapedForTerminal(problem.scratch) << ": " << cause << "\n";
            break;
        case FileProblem::Kind::EncodingNotWritten:
            err_ << "not updated, its encoding " << escapedForTerminal(problem.encoding)
                 << " is not one that pages are written in: " << path << "\n";
            break;
        case FileProblem::Kind::EncodingCannotHold: {
            std::string shown;
            // Turned from a code point into UTF-8 to be shown, then escaped, as the character may
            // itself be a control character; the code point name beside it identifies it in any
            // case.
            text::appendUtf8(shown, problem.character);
            err_ << "not updated, its encoding " << escapedForTerminal(problem.encoding)
                 << " cannot hold the character \"" << escapedForTerminal(shown) << "\" ("
                 << text::codePointName(problem.character) << ") of the " << (problem.inCodes ? "codes" : "content")
                 << ": " << path << "\n";
            break;
        }
        // The one kind whose page does hold the new content. It still counts as a problem, because
        // the update might not outlast a power cut.
        case FileProblem::Kind::NotSurelyOnDisk:
            err_ << "updated, but the file system did not confirm it on disk: " << path << ": " << cause << "\n";
            break;
        }
    }
}

} // namespace sorvane
