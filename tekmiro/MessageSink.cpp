/*
 * Turns each event the engine reports into one finished text and hands it to show, which a derived
 * class supplies. Wording is thus settled here and display elsewhere, and nothing is kept between
 * calls.
 */
#include "MessageSink.h"

#include "Messages.h"

#include "history/JapaneseWords.h"

namespace tekmiro {

void WordingMessageSink::collected() {
    // This plain form carries no counts; a sink that knows them overrides it, as the one in Form1
    // does.
    show(std::string(kCollectedMessage));
}

void WordingMessageSink::noFiles() {
    show(std::string(kNoFilesMessage));
}

void WordingMessageSink::finished() {
    show(std::string(kFinishedMessage));
}

void WordingMessageSink::noRootFolder() {
    show(std::string(kNoRootFolderMessage));
}

void WordingMessageSink::foldersUnreadable(const std::vector<std::string>& paths) {
    show(foldersUnreadableMessage(paths));
}

void WordingMessageSink::fileUnreadable(const std::string& path, int error) {
    show(fileUnreadableMessage(path, error));
}

void WordingMessageSink::updateRefused(const RewriteRefusal& refusal) {
    show(refusal.message());
}

void WordingMessageSink::storeFailed(const std::string& detail) {
    show(storeFailedMessage(detail));
}

void WordingMessageSink::undoRefused(const history::UndoRefusal& refusal) {
    show(history::undoRefusalMessage(refusal));
}

void WordingMessageSink::changedSinceUpdate(const std::string& path) {
    show(changedSinceUpdateMessage(path));
}

void WordingMessageSink::pageNotRestored(const files::FileError& error) {
    // Path and error code come from the same FileError, so the reason belongs to the file named.
    show(pageNotRestoredMessage(error.path, error.error));
}

} // namespace tekmiro
