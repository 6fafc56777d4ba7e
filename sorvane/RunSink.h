#pragma once

#include "ContentFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

/// A file or folder that a run could not handle as asked, and why.
struct FileProblem {
    enum class Kind {
        FolderUnreadable,      ///< a folder of the list could not be listed
        FolderNotAbsolute,     ///< a folder row that is not a full path: it names no folder for sure
        FileUnreadable,        ///< a collected file could not be read
        FileNotReplaced,       ///< the new content could not be put in place
        LinkNotFollowed,       ///< a symbolic link: what it points to is not the run's to change
        Unterminated,          ///< a start code without an end code after it: the file was left as it was
        CopyScratchUnwritable, ///< the scratch file for the last file's copy could not be written
        NotSurelyOnDisk,       ///< replaced, but its file system did not confirm the change on disk
        HistoryNotKept,        ///< its old content could not be kept in the history (`scratch`), so it was left
        EncodingNotWritten,    ///< its encoding (`encoding`) is not one that pages are written in
        EncodingCannotHold,    ///< its encoding (`encoding`) cannot hold `character` of the codes or content
    };
    FileProblem(Kind kind, std::string path, int error = 0, std::string scratch = {})
        : kind(kind), path(std::move(path)), error(error), scratch(std::move(scratch)) {}

    Kind kind;
    std::string path;
    int error;              ///< the system's error number (or files::kFileSwapped), where there is one
    std::string scratch;    ///< the scratch file (CopyScratchUnwritable) or history folder (HistoryNotKept) concerned
    std::string encoding;   ///< the page's encoding, by its name (the encoding kinds)
    char32_t character = 0; ///< EncodingCannotHold
    bool inCodes = false;   ///< EncodingCannotHold: the character is one of the codes', not the content's
    /// HistoryNotKept for want of room: the run stopped before this page, changing none after it,
    /// and the history folder needs at least this many bytes more to go on.
    std::uint64_t roomNeeded = 0;
};

/// Where a run sends what a person should see: its messages, its progress, and at the end the
/// files it could not handle. The window shows them; the command line prints them.
class RunSink {
public:
    virtual ~RunSink() = default;

    /// A message with one OK button, word for word as the run gives it.
    virtual void message(const std::string& text, const std::string& title) = 0;

    /// The list's content file is missing; nothing was written.
    virtual void contentFileMissing(const std::string& path) = 0;

    /// The list's content file exists but could not be read (`error`, the system's error
    /// number); nothing was written.
    virtual void contentFileUnreadable(const std::string& path, int error) = 0;

    /// The content came from a file with a byte that code page 932 does not define (a file that is
    /// not UTF-8 is read as code page 932); nothing was written.
    virtual void contentHasForeignByte(const ForeignByte& foreignByte) = 0;

    /// The scratch file for the content lines could not be written; nothing else was.
    virtual void scratchNotWritable(const std::string& path, int error) = 0;

    virtual void progressRange(int minimum, int maximum) = 0;
    virtual void progressValue(int value) = 0;

    /// Called once at the end of a run when some files could not be replaced as a whole, their
    /// folder taking no new file, and were written over in place instead; their new content went
    /// first, whole, into `scratch`.
    virtual void updatedInPlace(const std::vector<std::string>& paths, const std::string& scratch) = 0;

    /// Called once at the end of a run when some files or folders were not handled.
    virtual void problems(const std::vector<FileProblem>& problems) = 0;
};

} // namespace sorvane
