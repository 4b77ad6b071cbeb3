// The red-cyan anaglyph of a stereo pair chosen among the open windows, in a
// new image window.
#include "app/MainForm.h"

#include "operations/StereoImageDlg.h"
#include "operations/core/ImageOperations.h"
#include "operations/core/OperationChecks.h"
#include "platform/ImageChooser.h"
#include "platform/Messages.h"
#include "platform/Ui.h"
#include "workspace/ImageForm.h"
#include "workspace/core/MemoryBudget.h"

#include <QComboBox>
#include <QLineEdit>

void TMainForm::StereoAnaglyphExecute()
{
    TStereoImageDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    auto* left = qobject_cast<TImageForm*>(platform::ChosenWindow(dialog.ComboImageLeft));
    auto* right = qobject_cast<TImageForm*>(platform::ChosenWindow(dialog.ComboImageRight));
    if (!left || !right) {
        platform::ShowError(QString::fromStdString(operations::kValuesEmpty));
        return;
    }
    const Magick::Image& left_picture = *left->GetImage();
    const Magick::Image& right_picture = *right->GetImage();
    if (left_picture.columns() != right_picture.columns() || left_picture.rows() != right_picture.rows()) {
        platform::ShowError(QString::fromStdString(operations::kImagesDiffer));
        return;
    }
    // The new window must fit in the shared budget before its picture is made.
    if (!workspace::NewPictureFits(static_cast<std::int64_t>(left_picture.columns()),
                                   static_cast<std::int64_t>(left_picture.rows()))) {
        platform::ShowError(QStringLiteral("Not enough memory."));
        return;
    }
    // The window comes only once the library has made its picture.
    Magick::Image anaglyph = operations::MakeAnaglyph(left_picture, right_picture);
    auto* form = new TImageForm();
    AddChild(form);
    form->SetTitle(dialog.EditResult->text());
    form->image = anaglyph;
    form->ResetSelectionMask();
    form->RefreshAll();
    form->resize(form->sizeHint()); // the picture + 40, within the workspace
    form->ScrollBoxResize();
}
