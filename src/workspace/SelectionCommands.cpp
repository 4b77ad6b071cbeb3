// The selection tools' actions, the Selection menu's commands (invert, load,
// crop) and the length scale's Set Scale command.
#include "app/MainForm.h"

#include "platform/ImageChooser.h"
#include "platform/Messages.h"
#include "platform/MdiChild.h"
#include "platform/Ui.h"
#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"
#include "workspace/LoadSelectionDlg.h"
#include "workspace/SetScaleDlg.h"
#include "workspace/WindowChange.h"
#include "workspace/core/SelectionShapes.h"
#include "workspace/core/UndoRing.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiSubWindow>

#include <initializer_list>

namespace {

// A checkable action toggles its own mark when triggered, so every mark is
// set explicitly: the chosen tool's on, the two others off, in this order.
void CheckTool(std::initializer_list<std::pair<QAction*, bool>> marks)
{
    for (auto [action, on] : marks) action->setChecked(on);
}

} // namespace

void TMainForm::MaskRectangleExecute()
{
    mask_tool = workspace::kRectangleTool;
    CheckTool({{MaskRectangle, true}, {MaskLine, false}, {MaskEllipse, false}});
}

void TMainForm::MaskEllipseExecute()
{
    mask_tool = workspace::kEllipseTool;
    CheckTool({{MaskEllipse, true}, {MaskRectangle, false}, {MaskLine, false}});
}

void TMainForm::MaskLineExecute()
{
    mask_tool = workspace::kLineTool;
    CheckTool({{MaskLine, true}, {MaskRectangle, false}, {MaskEllipse, false}});
}

void TMainForm::InvertSelectionExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    image_width = static_cast<std::int32_t>(target->mask.columns());
    image_height = static_cast<std::int32_t>(target->mask.rows());
    if (target->InvertSelectionInPlace()) return;
    workspace::ChangeWindow(*target,
                            {workspace::kUndoMask, QStringLiteral("Invert selection"), workspace::ModifiedMark::None,
                             workspace::SizeOf(target->image)},
                            [](Magick::Image&, Magick::Image& mask) { workspace::InvertMask(mask); });
}

void TMainForm::LoadSelectionExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TLoadSelectionDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    auto* chosen = qobject_cast<TImageForm*>(platform::ChosenWindow(dialog.ComboImages));
    if (!chosen) {
        platform::ShowError(QStringLiteral("Values must not be empty."));
        return;
    }
    const Magick::Image source = *chosen->GetImage();  // the chosen window may be the target
    image_width = static_cast<std::int32_t>(source.columns());
    image_height = static_cast<std::int32_t>(source.rows());
    // A picture of another size would leave part of the mask as it was, or
    // have the threshold run past it.
    if (source.columns() != target->mask.columns() || source.rows() != target->mask.rows()) {
        platform::ShowError(QStringLiteral("Images must have the same size."));
        return;
    }
    workspace::ChangeWindow(*target,
                            {workspace::kUndoMask, QStringLiteral("Load selection"), workspace::ModifiedMark::None,
                             workspace::SizeOf(target->image)},
                            [&source](Magick::Image&, Magick::Image& mask) {
                                workspace::LoadMaskFromPicture(mask, source);
                            });
}

void TMainForm::CropExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target || !target->HasSelection()) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    target->SelectionBounds(left, top, right, bottom);
    const workspace::SelectionRect bounds{left, top, right, bottom};
    workspace::ChangeWindow(*target,
                            {workspace::kUndoBoth, QStringLiteral("Crop image"), workspace::ModifiedMark::AfterRedraw,
                             workspace::PictureSize{right - left + 1, bottom - top + 1}},
                            [&bounds](Magick::Image& picture, Magick::Image& mask) {
                                workspace::CropToBounds(picture, mask, bounds);
                            });
}

void TMainForm::SetScaleExecute()
{
    TSetScaleDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) {
        // The unit stays for the next time; the scale goes.
        scale = 0.0;
        return;
    }
    scale = dialog.scale;
    scale_unit = dialog.Edit3->text();
    for (QMdiSubWindow* child : MDIChildren())
        if (platform::ClassName(child) == QLatin1String("THMForm")) static_cast<THMForm*>(child)->UpdateSurfaceArea();
}
