#pragma once

#include "store/Store.h"

#include <string>
#include <utility>
#include <variant>

namespace testing_support {

/// A store made anew in the program folder at `folder`, and opened.
inline store::Store newStore(const std::string& folder) {
    const files::ProgramFolder programFolder(folder);
    store::initializeStore(programFolder);
    return std::move(std::get<store::Store>(store::Store::open(programFolder)));
}

} // namespace testing_support
