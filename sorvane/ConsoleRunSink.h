#pragma once

#include "RunCounts.h"
#include "RunSink.h"

#include <ostream>

namespace sorvane {

/// Shows a run on the command line: its messages on `out`, the problems on `err`, in English
/// where the words are ours.
class ConsoleRunSink : public RunSink {
public:
    ConsoleRunSink(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void message(const std::string& text, const std::string& title) override;
    void contentFileMissing(const std::string& path) override;
    void contentFileUnreadable(const std::string& path, int error) override;
    void contentHasForeignByte(const ForeignByte& foreignByte) override;
    void scratchNotWritable(const std::string& path, int error) override;
    void progressRange(int, int) override {}
    void progressValue(int) override {}
    void updatedInPlace(const std::vector<std::string>& paths, const std::string& scratch) override;
    void problems(const std::vector<FileProblem>& problems) override;

    bool hadProblems() const { return hadProblems_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    bool hadProblems_ = false;
};

/// The line that ends a run on the command line: how many pages it updated, found already up to
/// date or without a block, and named.
std::string endCountsLine(const RunCounts& counts);

} // namespace sorvane
