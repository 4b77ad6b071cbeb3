#include "platform/Ui.h"

#include "platform/BusyCursor.h"
#include "platform/HelpViewer.h"
#include "platform/ParamDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>

namespace platform {
namespace {

// The name field of Qt's own (non-native) file dialog.
QLineEdit* NameField(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

QMessageBox::Icon toQt(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Stop: return QMessageBox::Critical;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

class QtUi final : public Ui {
public:
    BoxAnswer showBox(const BoxRequest& request) override
    {
        // No owner window, as the platform's plain boxes have.
        QMessageBox box(toQt(request.icon), request.caption, request.text, QMessageBox::NoButton, nullptr);
        if (request.buttons == BoxButtons::YesNoCancel) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::Cancel);
            box.setWindowModality(Qt::ApplicationModal);
        } else if (request.buttons == BoxButtons::YesNo) {
            // A question whose safe answer is No (replacing a file).
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            box.setWindowModality(Qt::ApplicationModal);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        switch (box.exec()) {
        case QMessageBox::Yes: return BoxAnswer::Yes;
        case QMessageBox::No: return BoxAnswer::No;
        case QMessageBox::Cancel: return BoxAnswer::Cancel;
        default:
            if (request.buttons == BoxButtons::YesNoCancel) return BoxAnswer::Cancel;
            return request.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
        }
    }

    int runModal(QDialog& dialog) override { return execDialog(dialog); }

    bool runFileDialog(QFileDialog& dialog) override
    {
        // Qt goes on showing the folder it showed even when the name typed
        // lay in another one; the dialog is kept for the whole run and opens
        // next in the folder of the last chosen name. The folder is changed
        // only then: changing it now would change how the name just typed
        // reads to the command.
        static constexpr char kNextFolder[] = "tessarineNextFolder";
        static constexpr char kTypedName[] = "tessarineTypedName";
        const QString next = dialog.property(kNextFolder).toString();
        if (!next.isEmpty() && QFileInfo(next).isDir()) {
            dialog.setDirectory(next);
            // A name typed with its folder ("samples/leaf.png") would now be
            // read from inside that folder: the field keeps the file name
            // alone, unless something has put another name there since.
            const QString typed = dialog.property(kTypedName).toString();
            QLineEdit* field = NameField(dialog);
            if (field && !typed.isEmpty() && field->text() == typed) field->setText(QFileInfo(typed).fileName());
        }
        if (execDialog(dialog) != mrOk) return false;
        const QString chosen = dialog.selectedFiles().value(0);
        if (!chosen.isEmpty()) dialog.setProperty(kNextFolder, QFileInfo(chosen).absolutePath());
        const QLineEdit* field = NameField(dialog);
        dialog.setProperty(kTypedName, field ? field->text() : QString());
        return true;
    }

    void showHelp(const QString& file, int context) override
    {
        if (!viewer_) viewer_ = new HelpViewer();
        viewer_->showTopic(file, context);
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

private:
    QPointer<HelpViewer> viewer_;
};

Ui* replacement_ui = nullptr;

Ui& InForce()
{
    static QtUi real;
    return replacement_ui ? *replacement_ui : real;
}

// Every modal interaction of a command pauses its wait cursor, whichever Ui
// is in force.
class PausingUi final : public Ui {
public:
    BoxAnswer showBox(const BoxRequest& request) override
    {
        ModalPause pause;
        return InForce().showBox(request);
    }
    int runModal(QDialog& dialog) override
    {
        ModalPause pause;
        return InForce().runModal(dialog);
    }
    bool runFileDialog(QFileDialog& dialog) override
    {
        ModalPause pause;
        return InForce().runFileDialog(dialog);
    }
    void showHelp(const QString& file, int context) override { InForce().showHelp(file, context); }
    bool openUrl(const QUrl& url) override { return InForce().openUrl(url); }
};

} // namespace

Ui& ui()
{
    static PausingUi pausing;
    return pausing;
}

void setUi(Ui* replacement) { replacement_ui = replacement; }

void ProposeFileName(QFileDialog& dialog, const QString& name)
{
    // A plain name is selected as the dialog selects it. An empty one, or one
    // with folders (a title typed as a path), goes into the field as it
    // stands: selectFile keeps the old name for the first and puts the
    // dialog's folder in front of a path into a missing folder.
    QLineEdit* field = NameField(dialog);
    if (field && (name.isEmpty() || name.contains(QLatin1Char('/')))) field->setText(name);
    else if (!name.isEmpty()) dialog.selectFile(name);
}

int execDialog(QDialog& dialog)
{
    QPointer<QDialog> guard(&dialog);
    // A dialog without a help topic of its own (the About box, the progress
    // window, the file dialogs, kept for the whole run) shows the book's
    // contents on F1 while it runs.
    QPointer<QShortcut> help_key;
    if (!qobject_cast<ParamDialog*>(&dialog)) help_key = AddHelpKey(&dialog, kHelpContents);
    const int result = dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
    delete help_key.data();
    if (guard) CloseWhatStaysOf(dialog);
    return result;
}

void CloseWhatStaysOf(QDialog& dialog)
{
    // A completion list is a window of its own that a closing dialog leaves
    // up, holding the keyboard and the next click.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (QWidget* popup = completer->popup(); popup && popup->isVisible()) popup->hide();
    // Any other pop-up of the dialog (an open list) goes too; none of the
    // program's own can be open while a modal dialog ran.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
}

} // namespace platform
