#pragma once

#include "StoredList.h"

#include "support/WindowTestWorld.h"

#include "sorvane/Form1.h"

#include <memory>

/// What the tests of Sorvane's windows share: a fresh world for each test, the main window on
/// it, lists kept as the window keeps them, and a check at the end that every answer the test
/// prepared was asked for.
class SorvaneWindowFixture {
protected:
    void setUpWorld() { world_ = std::make_unique<testing_support::WindowTestWorld>(); }

    /// Closes the windows and the store; fails the test when a prepared answer was left unused.
    void tearDownWorld();

    /// Opens the main window on the world.
    void openMainWindow();

    void storeList(const ListToStore& list) { ::storeList(*world_->store, list); }

    std::unique_ptr<testing_support::WindowTestWorld> world_;
    std::unique_ptr<sorvane::Form1> main_;
};
