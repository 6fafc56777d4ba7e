#pragma once

#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include "sorvane/ListSettings.h"
#include "sorvane/ReplacementRun.h"

#include "files/ProgramFolder.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>

/// A program folder with a new store and an empty tree, and the default list over that tree:
/// html files between "<!-- start -->" and "<!-- end -->", sub-folders included.
class ListRunFixture : public testing::Test {
protected:
    ListRunFixture() : program_folder_(program_.path()), store_(open()) {}

    store::Store open() {
        store::initializeStore(program_folder_);
        return std::move(std::get<store::Store>(store::Store::open(program_folder_)));
    }

    sorvane::ListSettings settings(std::string content = "new") const {
        sorvane::ListSettings list;
        list.startCode = "<!-- start -->";
        list.endCode = "<!-- end -->";
        list.content = std::move(content);
        list.extension = "html";
        list.folderRows = {{tree_.path() + "/", "含む"}};
        return list;
    }

    /// Runs `list` as the window's update runs it, telling `sink`.
    bool runList(const sorvane::ListSettings& list, sorvane::RunSink& sink) {
        auto held = testing_support::holdProgramFolder(program_folder_);
        sorvane::ReplacementRun run(store_, program_folder_, held, sink);
        return run.renewal(list);
    }

    testing_support::TempFolder program_;
    testing_support::TempFolder tree_;
    files::ProgramFolder program_folder_;
    store::Store store_;
};
