/*
 * Runs a handler while counting it as active, and turns two kinds of exception into a message; any
 * other goes on to the caller.
 */
#include "HandlerGuard.h"

#include "store/StoreError.h"

#include <new>

namespace platform {

HandlerGuard::HandlerGuard(QWidget* window, Dialogs& dialogs, QString title)
    : window_(window), dialogs_(dialogs), title_(std::move(title)) {}

void HandlerGuard::run(const std::function<void()>& handler) {
    // Counted outside the try, so the window still reads as busy while the failure message is
    // open.
    struct Running {
        int& count;
        explicit Running(int& c) : count(c) { ++count; }
        ~Running() { --count; }
    } running(running_);
    try {
        handler();
    } catch (const store::StoreError& error) {
        dialogs_.message(
            window_,
            QStringLiteral("データファイルを読み書きできませんでした。\n%1").arg(QString::fromUtf8(error.what())),
            title_);
    } catch (const std::bad_alloc&) {
        dialogs_.message(window_, QStringLiteral("メモリが足りないため、この操作を最後まで行えませんでした。"), title_);
    }
}

} // namespace platform
