// The New and Undo commands of the main window.
#include "app/MainForm.h"

#include "platform/Messages.h"
#include "platform/Ui.h"
#include "platform/core/Convert.h"
#include "workspace/ImageForm.h"
#include "workspace/NewImageDlg.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/NewImageSize.h"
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
    // A pasted long number can ask for more than the library could hold.
    std::uint64_t memory = workspace::PhysicalMemoryBytes();
    if (memory == 0) memory = std::uint64_t{4} << 30;
    if (!workspace::NewImageFits(width, height, memory)) {
        platform::ShowError(QStringLiteral("Image size too large."));
        return;
    }
    auto* form = new TImageForm();
    AddChild(form);
    form->NewImage(width, height);
}
