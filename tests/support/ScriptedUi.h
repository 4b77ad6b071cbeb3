#pragma once
// A Ui that records what the program shows and answers from scripts, so that
// whole commands run in a test without a modal loop.
#include "platform/Ui.h"

#include <QString>
#include <QUrl>

#include <deque>
#include <ostream>
#include <functional>
#include <vector>

class QDialog;
class QFileDialog;

namespace testing_support {

struct ShownBox {
    QString caption;
    QString text;
    platform::BoxIcon icon;
    platform::BoxButtons buttons;
};

class ScriptedUi : public platform::Ui {
public:
    ScriptedUi();
    ~ScriptedUi() override;

    // Answers for question boxes, in order; a plain OK box needs none.
    std::deque<platform::BoxAnswer> box_answers;
    // Each modal dialog takes the next script: it may fill the dialog's
    // fields and returns mrOk or mrCancel. With none left the dialog is
    // cancelled and recorded as unexpected.
    std::deque<std::function<int(QDialog&)>> dialog_scripts;
    // Each file dialog takes the next script: it may set a file name and
    // returns whether the dialog was accepted.
    std::deque<std::function<bool(QFileDialog&)>> file_scripts;

    std::vector<ShownBox> boxes;
    std::vector<QString> dialogs;          // class names of the dialogs shown
    std::vector<QString> file_dialogs;     // captions of the file dialogs shown
    std::vector<int> help_contexts;
    std::vector<QString> help_files;
    std::vector<QUrl> urls;
    bool no_browser = false;
    // Runs when a box comes, before it is recorded and answered: a probe of
    // what the program shows at that moment.
    std::function<void()> on_box;
    int unexpected_dialogs = 0;
    int unexpected_boxes = 0;

    // Texts of the boxes shown so far.
    std::vector<QString> boxTexts() const;
    const ShownBox* lastBox() const { return boxes.empty() ? nullptr : &boxes.back(); }

    platform::BoxAnswer showBox(const platform::BoxRequest& request) override;
    int runModal(QDialog& dialog) override;
    bool runFileDialog(QFileDialog& dialog) override;
    void showHelp(const QString& file, int context) override;
    // Records the page; a browser starts unless `no_browser` says otherwise.
    bool openUrl(const QUrl& url) override;
};

// A dialog script that runs the dialog's real modal loop (the progress window).
int RunRealModal(QDialog& dialog);

} // namespace testing_support

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
