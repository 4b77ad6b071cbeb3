#include "platform/Guard.h"

#include <QAction>
#include <QObject>

#include <cstdio>

namespace platform {

void ReportException(std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ShowException(QString::fromUtf8(e.what()));
        } catch (...) {
            // Anything that is not an exception object is shown as the
            // platform's exception with an empty message.
            ShowException(QString());
        }
    } catch (...) {
        std::fputs("Tessarine: an error occurred while reporting an error\n", stderr);
    }
}

void ConnectGuarded(QAction* action, std::function<void()> handler)
{
    QObject::connect(action, &QAction::triggered, action,
                     [handler = std::move(handler)] { Guarded(handler); });
}

} // namespace platform
