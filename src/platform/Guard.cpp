#include "platform/Guard.h"

#include "platform/BusyCursor.h"

#include <Magick++.h>
#include <QAction>
#include <QObject>

#include <cstdio>
#include <new>

namespace platform {

void ReportException(std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            ShowException(QStringLiteral("Not enough memory."));
        } catch (const Magick::ErrorResourceLimit&) {
            // The library at its memory limit (it names a disk cache that the
            // program never allows): the same for the user.
            ShowException(QStringLiteral("Not enough memory."));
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
    // A command works in the interface's thread: the wait cursor shows until
    // it ends, however it ends (its modal boxes and dialogs pause it).
    QObject::connect(action, &QAction::triggered, action, [handler = std::move(handler)] {
        BusyCursor busy;
        Guarded(handler);
    });
}

} // namespace platform
