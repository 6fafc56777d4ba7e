// Reading the store's tables from any bytes, in this process, never faults or hangs: it gives
// rows, or an error of a reading (not an Access file, unreadable, damaged, not a store) that
// names the file; and what a child process would send of the result reads back the same.

#include "FuzzSupport.h"

#include "access/AccessChildRead.h"
#include "access/AccessImport.h"

#include <variant>

namespace {

// Both page sizes divide this; a file of another length is refused before any page is read.
constexpr std::size_t kWholePages = 4096;

bool isReadingProblem(accessdb::AccessProblem problem) {
    using accessdb::AccessProblem;
    return problem == AccessProblem::NotAccessFile || problem == AccessProblem::Unreadable ||
           problem == AccessProblem::Damaged || problem == AccessProblem::NotAStoreFile;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::scratchFolder() + "/input.mdb";

    // Inputs of any length become whole pages, so that a mutation that adds or drops a byte
    // still gets past the length check to the pages.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.resize((size + kWholePages - 1) / kWholePages * kWholePages, '\0');
    fuzz::writeFile(path, bytes);

    auto result = accessdb::readAccessStoreInProcess(path);
    if (const auto* error = std::get_if<accessdb::AccessError>(&result)) {
        fuzz::check(isReadingProblem(error->problem),
                    "a reading gives a problem of a reading, not " + error->describe());
        fuzz::check(error->path == path, "the error names the file: " + error->describe());
    }

    auto sent = accessdb::decodeReadResult(accessdb::encodeReadResult(result), path);
    fuzz::check(sent.has_value(), "a result as the child sends it reads back");
    if (const auto* rows = std::get_if<accessdb::AccessStoreRows>(&result)) {
        const auto* back = std::get_if<accessdb::AccessStoreRows>(&*sent);
        fuzz::check(back != nullptr && *back == *rows, "rows as the child sends them read back the same");
    } else {
        const auto* back = std::get_if<accessdb::AccessError>(&*sent);
        const auto& error = std::get<accessdb::AccessError>(result);
        fuzz::check(back != nullptr && back->problem == error.problem && back->detail == error.detail,
                    "an error as the child sends it reads back the same");
    }
    return 0;
}
