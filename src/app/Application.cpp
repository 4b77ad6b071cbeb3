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
