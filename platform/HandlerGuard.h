#pragma once

#include "Dialogs.h"

#include <functional>

class QWidget;

namespace platform {

/// Runs a window's event handlers. A store that refuses a statement, or memory that runs out,
/// becomes a message instead of a crash; and the window can tell while one of its handlers is
/// still running (a message box inside it lets other events in), so as not to close under it.
class HandlerGuard {
public:
    HandlerGuard(QWidget* window, Dialogs& dialogs, QString title);

    void run(const std::function<void()>& handler);

    bool busy() const { return running_ > 0; }

private:
    QWidget* window_;
    Dialogs& dialogs_;
    QString title_;
    int running_ = 0;
};

} // namespace platform
