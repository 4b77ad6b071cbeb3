#pragma once
// Shows the help book (one HTML file with a named anchor per context number).
#include <QPointer>
#include <QTextBrowser>

namespace platform {

class HelpViewer : public QTextBrowser {
    Q_OBJECT
public:
    HelpViewer();
    // Opens `file` at the topic "context-<context>"; reports a missing file itself.
    void showTopic(const QString& file, int context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A modal dialog blocks every window outside its own family, so while one
    // runs the viewer is a window of that dialog; it is given back to no
    // parent (or to the modal window below) before the dialog hides or goes.
    void FollowModalWindow();
    void MoveTo(QWidget* host);

    QPointer<QWidget> host_;
};

// The anchor name of a context number in the help book.
QString HelpAnchor(int context);

} // namespace platform
