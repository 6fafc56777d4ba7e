#include "ConsoleRunSink.h"

#include "store/Cp932.h"

#include <cstring>

namespace sorvane {

void ConsoleRunSink::message(const std::string& text, const std::string&) {
    out_ << text << "\n";
}

void ConsoleRunSink::contentNotEncodable(char32_t character) {
    std::string shown;
    store::appendUtf8(shown, character);
    err_ << "nothing was changed: the content holds the character \"" << shown << "\" ("
         << store::codePointName(character) << "), which code page 932 cannot hold\n";
}

void ConsoleRunSink::scratchNotWritable(const std::string& path, int error) {
    err_ << "nothing was changed: cannot write " << path << ": " << std::strerror(error) << "\n";
}

void ConsoleRunSink::problems(const std::vector<FileProblem>& problems) {
    hadProblems_ = true;
    for (const FileProblem& problem : problems) {
        switch (problem.kind) {
        case FileProblem::Kind::FolderUnreadable:
            err_ << "cannot list the folder " << problem.path << ": " << std::strerror(problem.error) << "\n";
            break;
        case FileProblem::Kind::FileUnreadable:
            err_ << "not updated, cannot read " << problem.path << ": " << std::strerror(problem.error) << "\n";
            break;
        case FileProblem::Kind::FileNotReplaced:
            err_ << "not updated, cannot replace " << problem.path << ": " << std::strerror(problem.error) << "\n";
            break;
        case FileProblem::Kind::Unterminated:
            err_ << "not updated, a start code has no end code after it in " << problem.path << "\n";
            break;
        }
    }
}

} // namespace sorvane
