#pragma once
// Shows the help book (one HTML file with a named anchor per context number).
#include <QTextBrowser>

namespace platform {

class HelpViewer : public QTextBrowser {
    Q_OBJECT
public:
    HelpViewer();
    // Opens `file` at the topic "context-<context>"; reports a missing file itself.
    void showTopic(const QString& file, int context);
};

// The anchor name of a context number in the help book.
QString HelpAnchor(int context);

} // namespace platform
