#include "StoreSettings.h"

#include "FileHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace store {

namespace {

// The password of the connect string that the stores of these programs were made with.
constexpr std::string_view kOriginalPassword = "Tq5hLm2Rxe";

std::string trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

std::variant<std::string, StoreOpenError> readStorePassword(const ProgramFolder& folder) {
    std::string path = folder.file(kSettingsFileName);
    struct stat status {};
    auto opened = openRegularFile(path, status);
    if (auto* error = std::get_if<FileError>(&opened)) {
        if (error->error == ENOENT)
            return StoreOpenError{StoreProblem::SettingsMissing, path, error->cause()};
        return StoreOpenError{StoreProblem::SettingsUnreadable, path, error->cause()};
    }
    std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
    long got = readSome(std::get<FileHandle>(opened).fd(), text.data(), text.size());
    if (got < 0)
        return StoreOpenError{StoreProblem::SettingsUnreadable, path, std::strerror(errno)};
    text.resize(static_cast<std::size_t>(got));

    std::string section;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        std::string line = trimmed(std::string_view(text).substr(start, end - start));
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trimmed(std::string_view(line).substr(1, line.size() - 2));
            continue;
        }
        auto equals = line.find('=');
        if (section == "store" && equals != std::string::npos && trimmed(line.substr(0, equals)) == "password")
            return trimmed(std::string_view(line).substr(equals + 1));
    }
    return StoreOpenError{StoreProblem::SettingsUnreadable, path, "no password in section [store]"};
}

bool createStoreSettings(const ProgramFolder& folder, int& error) {
    std::string path = folder.file(kSettingsFileName);
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        error = errno;
        return false;
    }
    std::string text = "[store]\npassword=" + std::string(kOriginalPassword) + "\n";
    error = writeAll(file.fd(), text);
    if (error == 0)
        error = file.close();
    if (error != 0)
        unlink(path.c_str());
    return error == 0;
}

} // namespace store
