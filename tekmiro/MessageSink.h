#pragma once

#include "FileRewrite.h"

#include "history/RunUndo.h"

#include <string>
#include <vector>

namespace tekmiro {

/// What the engine tells the user, as facts. Every one is shown on its own with one OK button
/// and no title of its own.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    virtual void collected() = 0;
    virtual void noFiles() = 0;
    virtual void finished() = 0;
    virtual void noRootFolder() = 0;
    virtual void foldersUnreadable(const std::vector<std::string>& paths) = 0;
    virtual void fileUnreadable(const std::string& path, int error) = 0;
    virtual void updateRefused(const RewriteRefusal& refusal) = 0;
    virtual void storeFailed(const std::string& detail) = 0;
    virtual void undoRefused(const history::UndoRefusal& refusal) = 0;
    virtual void changedSinceUpdate(const std::string& path) = 0;
    virtual void pageNotRestored(const files::FileError& error) = 0;
};

/// A sink that puts each fact into the words of Messages.h and shows them as one text.
class WordingMessageSink : public MessageSink {
public:
    void collected() override;
    void noFiles() override;
    void finished() override;
    void noRootFolder() override;
    void foldersUnreadable(const std::vector<std::string>& paths) override;
    void fileUnreadable(const std::string& path, int error) override;
    void updateRefused(const RewriteRefusal& refusal) override;
    void storeFailed(const std::string& detail) override;
    void undoRefused(const history::UndoRefusal& refusal) override;
    void changedSinceUpdate(const std::string& path) override;
    void pageNotRestored(const files::FileError& error) override;

protected:
    virtual void show(const std::string& text) = 0;
};

} // namespace tekmiro
