#pragma once
// Shows the help book (one HTML file with a named anchor per context number).
#include <QPointer>
#include <QTextBrowser>

#include <optional>

namespace platform {

class HelpViewer : public QTextBrowser {
    Q_OBJECT
public:
    HelpViewer();
    // Opens `file` at the topic "context-<context>"; reports a missing file itself.
    void showTopic(const QString& file, int context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // A modal dialog blocks every window outside its own family, so while one
    // runs the viewer is a window of that dialog; it is given back to no
    // parent (or to the modal window below) before the dialog hides or goes.
    void FollowModalWindow();
    void MoveTo(QWidget* host);

    QPointer<QWidget> host_;
    // The inside's place to restore after a change of parent, until a moment
    // after the new window shows; `watch_` tells one change from the next.
    std::optional<QRect> kept_place_;
    unsigned watch_ = 0;
};

// The anchor name of a context number in the help book.
QString HelpAnchor(int context);

} // namespace platform
