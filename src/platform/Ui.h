#pragma once
// The one seam through which every modal interaction passes: message boxes,
// modal dialogs (the progress window included), file dialogs, help and web
// pages. The application installs the real one; tests install a scripted one.
#include <QString>
#include <QUrl>

class QDialog;
class QFileDialog;

namespace platform {

// Modal results as the commands read them.
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

enum class BoxIcon { None, Information, Question, Exclamation, Stop };
enum class BoxButtons { Ok, YesNoCancel, YesNo };
enum class BoxAnswer { Ok, Yes, No, Cancel };

struct BoxRequest {
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
};

class Ui {
public:
    virtual ~Ui() = default;
    virtual BoxAnswer showBox(const BoxRequest& request) = 0;
    // Shows the dialog modally; returns mrOk or mrCancel.
    virtual int runModal(QDialog& dialog) = 0;
    // Shows a file dialog modally; true when the user accepted a name.
    virtual bool runFileDialog(QFileDialog& dialog) = 0;
    // Shows the topic of the help book `file` with that context number.
    virtual void showHelp(const QString& file, int context) = 0;
    // Opens a web page in the user's browser; false when none could be started.
    virtual bool openUrl(const QUrl& url) = 0;
};

// The seam in force. setUi(nullptr) brings back the real one. Its boxes,
// dialogs and file dialogs pause the wait cursor of the command that shows
// them (BusyCursor.h).
Ui& ui();
void setUi(Ui* replacement);

// Puts `name` into a file dialog's name field as it stands; an empty name
// empties it (QFileDialog::selectFile leaves the last name there instead).
void ProposeFileName(QFileDialog& dialog, const QString& name);

// Runs a dialog's own modal loop and maps its result to mrOk / mrCancel;
// nothing of the dialog stays on screen after it.
int execDialog(QDialog& dialog);
// Hides what a closed dialog can leave on screen: its completion lists and pop-ups.
void CloseWhatStaysOf(QDialog& dialog);

} // namespace platform
