#include "app/Application.h"

#include "app/Icons.h"

#include "platform/Guard.h"

#include <QLocale>
#include <QWidget>

#include <clocale>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Only the name: a display name would be appended by the window system
    // to every caption ("Error" would show as "Error — Tessarine").
    setApplicationName(QStringLiteral("Tessarine"));
    setWindowIcon(icons::Application());
    // QApplication has taken the user's locale; numbers keep the point.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    // Qt moves an opaque child (the picture panel in its scroll box, a child
    // window) by copying its pixels and marks it as not overlapped until its
    // next paint. A move made while the window already waits to be redrawn
    // keeps that mark, and the child's next repaint then covers the windows
    // above it: a height-map window's picture showed through its 3-D window's
    // caption after every scan. Moves repaint instead; read at the first move.
    qputenv("QT_NO_FAST_MOVE", "1");
}

int TApplication::RunMainForm(QWidget* main_form)
{
    main_form->setAttribute(Qt::WA_DeleteOnClose);
    connect(main_form, &QObject::destroyed, this, [] { QCoreApplication::exit(0); });
    main_form->show();
    return exec();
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
