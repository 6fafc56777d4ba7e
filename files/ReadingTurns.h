#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace files {

/// How pages taken in order are shared among the threads that read them ahead: in turns of
/// kPagesInTurn pages in a row (page i goes to thread i / kPagesInTurn mod n). Pages in a row
/// mostly share a folder, which a thread then opens once, rather than every thread opening every
/// folder.
class ReadingTurns {
public:
    static constexpr std::size_t kPagesInTurn = 16;

    /// One reading thread per core, at most six: where nothing is to be written (a dry run, a run
    /// over pages already up to date) the readers are what the run waits for, and past six they
    /// cost one another more than they read.
    ReadingTurns() : readers_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 6)) {}

    std::size_t readers() const { return readers_; }
    static bool startsTurn(std::size_t page) { return page % kPagesInTurn == 0; }
    static std::size_t lastOfTurn(std::size_t page) { return page - page % kPagesInTurn + kPagesInTurn - 1; }
    std::size_t readerOf(std::size_t page) const { return page / kPagesInTurn % readers_; }
    std::size_t firstPageOf(std::size_t reader) const { return reader * kPagesInTurn; }
    std::size_t nextPageOfSameReader(std::size_t page) const {
        ++page;
        return page % kPagesInTurn == 0 ? page + (readers_ - 1) * kPagesInTurn : page;
    }

private:
    std::size_t readers_;
};

} // namespace files
