// The New and Undo commands of the main window.
#include "app/MainForm.h"

#include "platform/Messages.h"
#include "platform/Ui.h"
#include "platform/core/Convert.h"
#include "workspace/ImageForm.h"
#include "workspace/NewImageDlg.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/UndoRing.h"

#include <QLineEdit>

void TMainForm::UndoExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    target->UndoStep(workspace::kUndoStepBack, QString());
}

void TMainForm::FileNewExecute()
{
    TNewImageDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const QString width_text = dialog.Edit1->text();
    const QString height_text = dialog.Edit2->text();
    if (width_text.isEmpty() || height_text.isEmpty()) {
        platform::ShowError(QStringLiteral("Value must not be empty."));
        return;
    }
    const int width = platform::StrToInt(width_text.toStdString());
    const int height = platform::StrToInt(height_text.toStdString());
    if (width == 0 || height == 0) {
        platform::ShowError(QStringLiteral("Values must not be zero."));
        return;
    }
    // A pasted long number can ask for more than the memory the windows
    // share has left: refused before anything is made.
    if (!workspace::NewPictureFits(width, height)) {
        platform::ShowError(QStringLiteral("Image size too large."));
        return;
    }
    auto* form = new TImageForm();
    AddChild(form);
    form->NewImage(width, height);
}
