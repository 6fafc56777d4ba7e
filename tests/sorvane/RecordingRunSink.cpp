/*
 * Stores the progress range and the latest problem list, counting the reports.
 */
#include "RecordingRunSink.h"

void RecordingRunSink::progressRange(int minimum, int maximum) {
    range = {minimum, maximum};
}

void RecordingRunSink::problems(const std::vector<sorvane::FileProblem>& reported) {
    ++problemReports;
    reportedProblems = reported;
}
