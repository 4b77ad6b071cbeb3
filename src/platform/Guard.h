#pragma once
// Exceptions never cross Qt's event loop: every command and event handler
// runs inside Guarded, which shows what escapes in the standard exception box
// and lets the program go on.
#include "platform/Messages.h"

#include <exception>
#include <functional>
#include <utility>

class QAction;

namespace platform {

void ReportException(std::exception_ptr error) noexcept;

template <class F>
void Guarded(F&& body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (...) {
        ReportException(std::current_exception());
    }
}

// Connects an action's trigger to a handler run inside Guarded, under the
// wait cursor.
void ConnectGuarded(QAction* action, std::function<void()> handler);

} // namespace platform
