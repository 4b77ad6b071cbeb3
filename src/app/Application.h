#pragma once
#include <QApplication>

// The application object: title, and the last line of defence that keeps an
// exception out of Qt's event loop.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
