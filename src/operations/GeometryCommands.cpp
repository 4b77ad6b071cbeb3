// Rotate, flip and resize: the whole picture and its mask together, with an
// undo snapshot of both first.
#include "app/MainForm.h"

#include "operations/FilterDialogs.h"
#include "operations/WindowChange.h"
#include "operations/core/ImageOperations.h"
#include "operations/core/OperationChecks.h"
#include "platform/Messages.h"
#include "platform/Ui.h"
#include "platform/core/Convert.h"
#include "workspace/ImageForm.h"
#include "workspace/core/UndoRing.h"

#include <QLineEdit>

#include <cmath>
#include <optional>
#include <string>

namespace {

void ShowMessageOf(const std::string& message) { platform::ShowError(QString::fromStdString(message)); }

// Clears the selection and mirrors the picture with `mirror`.
void FlipTarget(TImageForm* target, const QString& description, void (Magick::Image::*mirror)())
{
    operations::ChangeWindow(*target,
                             {workspace::kUndoBoth, description, operations::ModifiedMark::BeforeChange,
                              operations::SizeOf(target->image)},
                             [mirror](Magick::Image& picture, Magick::Image& mask) {
                                 // A palette mask would keep its colours through the erase.
                                 mask.classType(Magick::DirectClass);
                                 mask.erase();
                                 (picture.*mirror)();
                             });
}

} // namespace

void TMainForm::RotateExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TRotateDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const std::string angle_text = dialog.Edit1->text().toStdString();
    if (const operations::CheckMessage message = operations::CheckRotate(angle_text)) {
        ShowMessageOf(*message);
        return;
    }
    // Turned by other than a quarter the picture can double its pixels. A text
    // that is no number fails in the conversion below instead.
    if (const std::optional<double> angle = operations::ParseDecimalQuietly(angle_text); angle && std::isfinite(*angle)) {
        const operations::PictureSize turned = operations::RotatedSize(
            static_cast<std::int64_t>(target->image.columns()), static_cast<std::int64_t>(target->image.rows()), *angle);
        if (!operations::ResultSizeFits(turned.columns, turned.rows)) {
            ShowMessageOf(operations::kImageTooLarge);
            return;
        }
    }
    // Turned by other than a quarter the size is the library's own; picture
    // and mask must still agree. The angle is converted after the snapshot,
    // and reduced to [0, 360) before the library sees it.
    operations::ChangeWindow(*target,
                             {workspace::kUndoBoth, QStringLiteral("Rotate"), operations::ModifiedMark::BeforeChange,
                              std::nullopt},
                             [&angle_text](Magick::Image& picture, Magick::Image& mask) {
                                 operations::RotatePictureAndMask(picture, mask, platform::StrToFloat(angle_text));
                             });
}

void TMainForm::FlipVerticalExecute()
{
    if (TImageForm* target = ActiveImageForm()) FlipTarget(target, QStringLiteral("Flip vertical"), &Magick::Image::flip);
}

void TMainForm::FlipHorizontalExecute()
{
    if (TImageForm* target = ActiveImageForm())
        FlipTarget(target, QStringLiteral("Flip horizontal"), &Magick::Image::flop);
}

void TMainForm::ResizeImageExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TResizeDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const std::string width_text = dialog.Edit1->text().toStdString();
    const std::string height_text = dialog.Edit2->text().toStdString();
    const operations::ResizeFields fields = operations::CheckResize(width_text, height_text);
    if (fields.message) {
        ShowMessageOf(*fields.message);
        return;
    }
    if (!operations::ResultSizeFits(fields.width, fields.height)) {
        ShowMessageOf(operations::kImageTooLarge);
        return;
    }
    const Magick::Geometry geometry(operations::ResizeGeometryText(width_text, height_text));
    operations::ChangeWindow(*target,
                             {workspace::kUndoBoth, QStringLiteral("Resize image"), operations::ModifiedMark::AfterRedraw,
                              operations::PictureSize{fields.width, fields.height}},
                             [&geometry](Magick::Image& picture, Magick::Image& mask) {
                                 operations::ResizePictureAndMask(picture, mask, geometry);
                             });
}
