#pragma once
#include <QApplication>

// The application object: title, and the last line of defence that keeps an
// exception out of Qt's event loop.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Shows the main window and runs the message loop until that window has
    // closed; a window still open beside it (the help viewer) does not keep
    // the program running. Returns the loop's exit code.
    int RunMainForm(QWidget* main_form);
};
