/*
 * Installs itself as the program's Ui on construction and removes it on destruction. Every request
 * is recorded first and then answered from the front of its own queue. An empty queue gives the
 * cancelling answer and bumps a counter, so a test can check what was shown and that nothing went
 * unscripted.
 */
#include "support/ScriptedUi.h"

#include <QDialog>
#include <QFileDialog>

namespace testing_support {

ScriptedUi::ScriptedUi() { platform::setUi(this); }
ScriptedUi::~ScriptedUi() { platform::setUi(nullptr); }

std::vector<QString> ScriptedUi::boxTexts() const
{
    std::vector<QString> texts;
    for (const ShownBox& box : boxes) texts.push_back(box.text);
    return texts;
}

platform::BoxAnswer ScriptedUi::showBox(const platform::BoxRequest& request)
{
    if (on_box) on_box();
    boxes.push_back({request.caption, request.text, request.icon, request.buttons});
    // An OK-only box has a single answer, so it takes nothing from box_answers and is never
    // unexpected.
    if (request.buttons == platform::BoxButtons::Ok) return platform::BoxAnswer::Ok;
    if (box_answers.empty()) {
        ++unexpected_boxes;
        return platform::BoxAnswer::Cancel;
    }
    platform::BoxAnswer answer = box_answers.front();
    box_answers.pop_front();
    return answer;
}

int ScriptedUi::runModal(QDialog& dialog)
{
    dialogs.push_back(QString::fromLatin1(dialog.metaObject()->className()));
    if (dialog_scripts.empty()) {
        ++unexpected_dialogs;
        return platform::mrCancel;
    }
    // The script leaves the queue before it runs, so a nested dialog that it opens takes the next
    // script, not this one.
    auto script = std::move(dialog_scripts.front());
    dialog_scripts.pop_front();
    return script(dialog);
}

bool ScriptedUi::runFileDialog(QFileDialog& dialog)
{
    file_dialogs.push_back(dialog.windowTitle());
    if (file_scripts.empty()) {
        ++unexpected_dialogs;
        return false;
    }
    auto script = std::move(file_scripts.front());
    file_scripts.pop_front();
    return script(dialog);
}

void ScriptedUi::showHelp(const QString& file, int context)
{
    help_files.push_back(file);
    help_contexts.push_back(context);
}

bool ScriptedUi::openUrl(const QUrl& url)
{
    urls.push_back(url);
    return !no_browser;
}

int RunRealModal(QDialog& dialog) { return platform::execDialog(dialog); }

} // namespace testing_support
