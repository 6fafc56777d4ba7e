/*
 * Reads a file in a forked child and brings the result back to the parent as bytes through a pipe,
 * so a crash, hang or memory blow-up in the reader costs only the child. The child lowers its own
 * limits, runs the reader, encodes the rows or the error and leaves with an exit status. The
 * parent empties the pipe until its end or the deadline, then collects the child, and decodes the
 * bytes only when the exit status is 0. Encoding and decoding share one layout, so the order of
 * fields and lists has to change in both together.
 */
#include "AccessChildRead.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace accessdb {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::string_view kMagic = "ACR1";
constexpr char kRowsTag = 'R';
constexpr char kErrorTag = 'E';

// The exit statuses of a child that gives no result.
constexpr int kExitWriteFailed = 1;
constexpr int kExitThrew = 2;
constexpr int kExitOutOfMemory = 3;

using Result = std::variant<AccessStoreRows, AccessError>;

// Builds the byte form of a result. A count takes four bytes, lowest first, whatever the machine:
// 258 becomes 02 01 00 00. A text is its count and then its bytes, so it may hold zero bytes.
class Writer {
public:
    void byte(unsigned char value) { bytes_ += static_cast<char>(value); }
    void count(std::size_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            byte(static_cast<unsigned char>(value >> shift));
    }
    void text(const std::string& value) {
        count(value.size());
        bytes_ += value;
    }
    void maybeText(const std::optional<std::string>& value) {
        byte(value ? 1 : 0);
        if (value)
            text(*value);
    }
    // Moves the buffer out, so it is the last call on a writer.
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

/// Reads what `Writer` wrote; once anything is missing or out of range it stays failed.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return rest_.empty(); }

    // Gives 0 once the bytes run out, which lets callers read a whole record without checks and
    // ask `ok()` once at the end.
    unsigned char byte() {
        if (rest_.empty()) {
            ok_ = false;
            return 0;
        }
        auto value = static_cast<unsigned char>(rest_.front());
        rest_.remove_prefix(1);
        return value;
    }
    std::uint32_t count() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<std::uint32_t>(byte()) << shift;
        return value;
    }
    std::string text() {
        std::uint32_t size = count();
        // A count that was cut off may still look like a small, valid length, so `ok_` is tested
        // as well. Testing the length against the rest first means that a false one never leads to
        // a large allocation.
        if (!ok_ || size > rest_.size()) {
            ok_ = false;
            return {};
        }
        std::string value(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return value;
    }
    std::optional<std::string> maybeText() {
        unsigned char present = byte();
        // Only 0 and 1 are written as the presence byte. A 2 shows that the reading is out of
        // step, and the result is refused.
        if (present > 1)
            ok_ = false;
        if (present != 1 || !ok_)
            return std::nullopt;
        return text();
    }
    /// Calls `item` `count()` times, stopping at the first failure; each item takes bytes, so a
    /// count larger than the rest can hold ends soon.
    template <typename Item> void items(Item item) {
        std::uint32_t number = count();
        for (std::uint32_t i = 0; i < number && ok_; ++i)
            item();
    }

private:
    std::string_view rest_;
    bool ok_ = true;
};

// The decoder makes an `AccessProblem` out of a raw byte, which could hold any value. Only the
// four problems that concern the file itself pass; `StoreExists`, for one, is refused.
bool isReadingProblem(AccessProblem problem) {
    return problem == AccessProblem::NotAccessFile || problem == AccessProblem::Unreadable ||
           problem == AccessProblem::Damaged || problem == AccessProblem::NotAStoreFile;
}

void setLimit(int resource, rlim_t wanted, rlim_t hardWanted) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0)
        return;
    // A limit can be lowered here, never raised.
    limit.rlim_cur = std::min(limit.rlim_cur, wanted);
    limit.rlim_max = std::min(limit.rlim_max, hardWanted);
    // `setrlimit` refuses a soft limit above the hard one.
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    setrlimit(resource, &limit);
}

/// The address space that this process takes now, or 0 when it cannot be told.
std::uint64_t addressSpaceNow() {
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr)
        return 0;
    unsigned long long pages = 0;
    // The first number in statm is the total size in pages: 25600 pages of 4096 bytes are
    // 104857600 bytes, or 100 MiB.
    int got = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    long pageSize = sysconf(_SC_PAGESIZE);
    return got == 1 && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

// A pipe may take only part of the bytes at once, so this goes on from where the last write
// stopped. It blocks while the pipe is full, until the parent reads.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

[[noreturn]] void runChild(const std::string& path, AccessStoreReader reader, const ChildReadLimits& limits,
                           std::uint64_t inherited, int out) {
    // A fault here is reported by the parent; a core file of it helps nobody.
    setLimit(RLIMIT_CORE, 0, 0);
    const auto seconds = static_cast<rlim_t>(std::max(limits.seconds, 1));
    // The soft limit sends SIGXCPU and the hard one, a second later, SIGKILL: with 30 seconds of
    // processor time, at 30 and at 31, unless lower limits were already in force.
    setLimit(RLIMIT_CPU, seconds, seconds + 1);
    // Signal settings survive a fork. Restoring the defaults makes both signals end the child even
    // when the parent ignores or handles them.
    std::signal(SIGXCPU, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    if (!kSanitized) {
        // The limit counts the whole address space, including what the fork copied, so the
        // allowance goes on top: 100 MiB inherited and the default 1 GiB give 1124 MiB. When the
        // inherited size is unknown (0), no limit is set, since the allowance alone might be less
        // than the child already takes.
        if (inherited != 0)
            setLimit(RLIMIT_AS, inherited + limits.memoryBytes, RLIM_INFINITY);
        // The library writes its warnings about a damaged file there.
        int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0)
            dup2(devNull, STDERR_FILENO);
    }
    // The store keeps UTF-8, whatever the library is told to convert text into.
    unsetenv("MDBICONV");
    int status = 0;
    try {
        // Encoding is inside the `try` too, so running out of memory while the result is packed is
        // reported in the same way as in the reader.
        status = writeAll(out, encodeReadResult(reader(path))) ? 0 : kExitWriteFailed;
    } catch (const std::bad_alloc&) {
        status = kExitOutOfMemory;
    } catch (...) {
        status = kExitThrew;
    }
    // `_exit` skips the exit handlers and the flushing of stdio buffers, both copied from the
    // parent, which would otherwise run or be written twice.
    _exit(status);
}

/// Waits for `child` until `deadline`, then ends it. False when it was ended for taking too
/// long; `status` is left at 0 when another waiter took the child.
bool waitFor(pid_t child, std::chrono::steady_clock::time_point deadline, int& status) {
    status = 0;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return true;
        if (done < 0 && errno == EINTR)
            continue;
        // With no child left to wait for, its status is unknown. Leaving 0 lets the caller judge
        // by the bytes it received.
        if (done < 0) {
            status = 0;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The killed child is still waited for, so that it does not stay behind as a zombie.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string mebibytes(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

// A `Damaged` error with the detail "x" takes 11 bytes: the four of `kMagic`, `E`, 2 for the
// problem, 1 0 0 0 for the length, and `x`. The error's path and `storeError` are not written.
std::string encodeReadResult(const Result& result) {
    Writer out;
    for (char c : kMagic)
        out.byte(static_cast<unsigned char>(c));
    if (const auto* error = std::get_if<AccessError>(&result)) {
        out.byte(kErrorTag);
        out.byte(static_cast<unsigned char>(error->problem));
        out.text(error->detail);
        return out.take();
    }
    const auto& rows = std::get<AccessStoreRows>(result);
    out.byte(kRowsTag);
    out.count(rows.lists.size());
    for (const auto& list : rows.lists) {
        out.text(list.name);
        out.text(list.extension);
        out.maybeText(list.startCode);
        out.maybeText(list.endCode);
        out.maybeText(list.contentPath);
    }
    out.count(rows.folders.size());
    for (const auto& folder : rows.folders) {
        out.text(folder.listName);
        out.text(folder.path);
        out.text(folder.includeWord);
    }
    out.count(rows.batches.size());
    for (const auto& batch : rows.batches) {
        out.text(batch.name);
        out.text(batch.flag);
    }
    out.count(rows.members.size());
    for (const auto& member : rows.members) {
        out.text(member.batchName);
        out.text(member.listName);
    }
    return out.take();
}

std::optional<Result> decodeReadResult(std::string_view bytes, const std::string& path) {
    Reader in(bytes);
    for (char c : kMagic) {
        if (in.byte() != static_cast<unsigned char>(c))
            return std::nullopt;
    }
    const unsigned char tag = in.byte();
    if (tag == kErrorTag) {
        auto problem = static_cast<AccessProblem>(in.byte());
        std::string detail = in.text();
        if (!in.ok() || !in.atEnd() || !isReadingProblem(problem))
            return std::nullopt;
        return Result(AccessError{problem, path, std::move(detail), {}});
    }
    if (tag != kRowsTag)
        return std::nullopt;
    AccessStoreRows rows;
    in.items([&] {
        AccessStoreRows::List list;
        list.name = in.text();
        list.extension = in.text();
        list.startCode = in.maybeText();
        list.endCode = in.maybeText();
        list.contentPath = in.maybeText();
        rows.lists.push_back(std::move(list));
    });
    in.items([&] {
        AccessStoreRows::Folder folder;
        folder.listName = in.text();
        folder.path = in.text();
        folder.includeWord = in.text();
        rows.folders.push_back(std::move(folder));
    });
    in.items([&] {
        AccessStoreRows::Batch batch;
        batch.name = in.text();
        batch.flag = in.text();
        rows.batches.push_back(std::move(batch));
    });
    in.items([&] {
        AccessStoreRows::Member member;
        member.batchName = in.text();
        member.listName = in.text();
        rows.members.push_back(std::move(member));
    });
    // Checked once for all four lists: a failure in any of them sticks, and the rows gathered up
    // to there are dropped. Bytes left over also refuse the result.
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return Result(std::move(rows));
}

Result readInChildProcess(const std::string& path, AccessStoreReader reader, const ChildReadLimits& limits) {
    auto damaged = [&](const std::string& detail) -> Result {
        return AccessError{AccessProblem::Damaged, path, detail, {}};
    };
    auto cannotStart = [&](int error) -> Result {
        return AccessError{
            AccessProblem::Unreadable, path, std::string("no process to read it: ") + std::strerror(error), {}};
    };
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return cannotStart(errno);
    const std::uint64_t inherited = addressSpaceNow();
    const pid_t child = fork();
    if (child < 0) {
        // Closing the pipe may change `errno`, so the reason is saved first.
        int error = errno;
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return cannotStart(error);
    }
    // Each side closes the end it does not use. If the parent kept the writing end, its reads
    // would never meet the end of the pipe.
    if (child == 0) {
        ::close(pipeEnds[0]);
        runChild(path, reader, limits, inherited, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);

    const int input = pipeEnds[0];
    // One deadline serves both the reading loop and `waitFor`, so the two together do not get the
    // time twice.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(limits.seconds, 1));
    std::string output;
    bool tooLong = false;
    bool readFailed = false;
    std::array<char, 1 << 16> buffer;
    // The pipe is emptied before the child is waited for: a child with a result larger than the
    // pipe holds would block in its write and never exit.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break; // the wait below ends the child
        pollfd ready{input, POLLIN, 0};
        int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (polled < 0 && errno != EINTR) {
            readFailed = true;
            break;
        }
        // A timeout or an interrupting signal goes back to the deadline check.
        if (polled <= 0)
            continue;
        ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0) {
            readFailed = true;
            break;
        }
        if (got == 0)
            break;
        // Tested before appending, so `output` never outgrows the limit; a result of exactly that
        // size is still taken.
        if (output.size() + static_cast<std::size_t>(got) > limits.mostResultBytes) {
            tooLong = true;
            break;
        }
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(input);
    if (tooLong || readFailed)
        kill(child, SIGKILL);
    int status = 0;
    const bool inTime = waitFor(child, deadline, status);

    // This comes before the look at the signal, because the kill above would otherwise be reported
    // as the cause.
    if (tooLong)
        return damaged("reading it gave more than " + mebibytes(limits.mostResultBytes));
    if (!inTime)
        return damaged("reading it took longer than " + std::to_string(limits.seconds) + " s");
    // Also covers a child that used up its processor time before the deadline on the clock.
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return damaged("reading it stopped at signal " + std::to_string(signal) + ", " + strsignal(signal));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)
        return damaged("reading it needed more than " + mebibytes(limits.memoryBytes) + " of memory");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return damaged("reading it failed with exit status " + std::to_string(WEXITSTATUS(status)));
    if (readFailed)
        return damaged("its reading could not be followed");
    auto result = decodeReadResult(output, path);
    if (!result)
        return damaged("reading it gave an incomplete result");
    return std::move(*result);
}

} // namespace accessdb
