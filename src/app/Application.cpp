#include "app/Application.h"

#include "app/Icons.h"

#include "platform/Guard.h"

#include <QLocale>

#include <clocale>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tessarine"));
    setApplicationDisplayName(QStringLiteral("Tessarine"));
    setWindowIcon(icons::Application());
    // QApplication has taken the user's locale; numbers keep the point.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        platform::ReportException(std::current_exception());
        return false;
    }
}
