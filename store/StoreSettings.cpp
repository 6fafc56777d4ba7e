/*
 * Reads the store's password from the settings file, or writes a new settings file with a random
 * one. Reading takes the whole file into memory and walks its lines, remembering the current
 * section, until a usable password turns up; problems come back as values. Writing goes through a
 * temporary file that is renamed into place at the end, and its failures are thrown.
 */
#include "StoreSettings.h"

#include "StoreInitTemporaries.h"
#include "files/FileHandle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace store {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string trimmed(std::string_view text) {
    // Carriage returns count as blanks, so files with Windows line ends read the same. A text of
    // blanks alone gives an empty string.
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// `lowerCase` must already be in lower case, as just `text` is folded. Letters outside A to Z have
// to match byte for byte.
bool equalIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerCase[i])
            return false;
    }
    return true;
}

/// 256 random bits in SQLCipher's raw key form (x'...', 64 hexadecimal digits). Random bits need
/// no stretching: SQLCipher takes a raw key as the cipher key itself, so opening the store skips
/// the key derivation that a password typed by a person needs.
std::string randomKey() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from `got` until all 32 are filled.
        ssize_t drawn = getrandom(bytes + got, sizeof bytes - got, 0);
        if (drawn < 0) {
            if (errno == EINTR)
                continue;
            throw StoreError(std::string("cannot draw a random password for the store: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(drawn);
    }
    std::string key = "x'";
    for (unsigned char byte : bytes) {
        // High half first: the byte 0xA7 becomes "a7".
        key += "0123456789abcdef"[byte >> 4];
        key += "0123456789abcdef"[byte & 0xF];
    }
    return key + "'";
}

} // namespace

std::variant<std::string, StoreOpenError> readStorePassword(const files::ProgramFolder& folder) {
    std::string path = folder.file(files::kSettingsFileName);
    struct stat status {};
    auto opened = files::openRegularFile(path, status);
    if (auto* error = std::get_if<files::FileError>(&opened)) {
        if (error->error == ENOENT)
            return StoreOpenError{StoreProblem::SettingsMissing, path, error->cause()};
        return StoreOpenError{StoreProblem::SettingsUnreadable, path, error->cause()};
    }
    std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
    long got = files::readSome(std::get<files::FileHandle>(opened).fd(), text.data(), text.size());
    if (got < 0)
        return StoreOpenError{StoreProblem::SettingsUnreadable, path, std::strerror(errno)};
    // Cut to what was really read, so that no padding zeros reach the parser.
    text.resize(static_cast<std::size_t>(got));
    if (text.starts_with(kByteOrderMark))
        text.erase(0, kByteOrderMark.size());

    std::string section;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        std::string line = trimmed(std::string_view(text).substr(start, end - start));
        // Without a further line break, `start` moves past the end and the loop stops after this
        // line. For "ab\ncd" it goes 0, 3, 6, and 6 exceeds the size of 5.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A lone "[" fails this test, so the line has at least two characters and the length below
        // cannot wrap around.
        if (line.front() == '[' && line.back() == ']') {
            section = trimmed(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        // The first equals sign divides key from value, so "password = a=b" gives "a=b". A line
        // without one is passed over.
        auto equals = line.find('=');
        if (equalIgnoringCase(section, "store") && equals != std::string::npos &&
            equalIgnoringCase(trimmed(line.substr(0, equals)), "password")) {
            std::string password = trimmed(std::string_view(line).substr(equals + 1));
            // An empty key would make SQLCipher keep the store unencrypted.
            if (!password.empty())
                return password;
        }
    }
    return StoreOpenError{StoreProblem::SettingsWithoutPassword, path, "no password in section [store]"};
}

std::string writeFreshStoreSettings(const files::ProgramFolder& folder) {
    std::string password = randomKey();
    std::string path = folder.file(files::kSettingsFileName);
    std::string building = temporaryPathFor(folder, files::kSettingsFileName);
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the password from other users
    // from the start.
    files::FileHandle file(::open(building.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.isOpen())
        throw StoreError("cannot create " + path + ": " + std::strerror(errno));
    int error = files::writeAll(file.fd(), "[store]\npassword=" + password + "\n");
    // On disk before it is named: a store made with this password must never outlive it.
    if (error == 0 && fsync(file.fd()) != 0)
        error = errno;
    if (error == 0)
        error = file.close();
    // The rename replaces an existing settings file in one step, so a reader finds the old content
    // or the new, not a mixture.
    if (error == 0 && std::rename(building.c_str(), path.c_str()) != 0)
        error = errno;
    // The first error is the one reported, since each later step is skipped once `error` is set.
    if (error != 0) {
        unlink(building.c_str());
        throw StoreError("cannot create " + path + ": " + std::strerror(error));
    }
    return password;
}

} // namespace store
