/*
 * Records what a replacement run reports, so that tests can compare it afterwards. Messages and
 * progress values pile up in order, while the other reports overwrite what came before. An
 * optional left empty means that its report never came.
 */
#pragma once

#include "sorvane/RunSink.h"

#include <optional>
#include <string>
#include <vector>

/// Keeps everything a run tells, for tests to look at.
class RecordingRunSink : public sorvane::RunSink {
public:
    struct Message {
        std::string text, title;
        bool operator==(const Message&) const = default;
    };

    void message(const std::string& text, const std::string& title) override { messages.push_back({text, title}); }
    void contentFileMissing(const std::string& path) override { missingContent = path; }
    void contentFileUnreadable(const std::string& path, int error) override { unreadableContent = {path, error}; }
    void contentHasForeignByte(const sorvane::ForeignByte& foreignByte) override { foreign = foreignByte; }
    // The error number is dropped, so a test can check the path alone.
    void scratchNotWritable(const std::string& path, int) override { scratchFailure = path; }
    void progressRange(int minimum, int maximum) override;
    void progressValue(int value) override { values.push_back(value); }
    void updatedInPlace(const std::vector<std::string>& paths, const std::string&) override { inPlace = paths; }
    void problems(const std::vector<sorvane::FileProblem>& reported) override;

    std::vector<Message> messages;
    std::optional<sorvane::ForeignByte> foreign;
    std::optional<std::string> missingContent;
    std::optional<files::FileError> unreadableContent;
    std::optional<std::string> scratchFailure;
    std::optional<std::pair<int, int>> range;
    std::vector<int> values;
    std::vector<sorvane::FileProblem> reportedProblems;
    std::vector<std::string> inPlace;
    // Tells a run that reported no problems from one that reported an empty list, since
    // reportedProblems is empty in both cases.
    int problemReports = 0;
};
