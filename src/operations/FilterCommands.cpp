// The twelve filter commands of the main window: each takes the active image
// window, asks for its values where it has a dialog, checks them, records an
// undo snapshot of the picture, and filters the picture or its selection.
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

#include <functional>
#include <string>

namespace {

std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

// Shows the message of a failed check; true when there was one.
bool Refused(const operations::CheckMessage& message)
{
    if (!message) return false;
    platform::ShowError(QString::fromStdString(*message));
    return true;
}

// The steps after the checks: the picture's snapshot, the modified mark, the
// operation on the picture or on its selection alone, the redraw. `op` does
// the command's late conversions itself, just before the library call. The
// operation works on copies: a filter the library refuses leaves the window
// as it was, without the snapshot and the mark.
void FilterTarget(TImageForm* target, const QString& description, const std::function<void(Magick::Image&)>& op)
{
    const bool has_selection = target->HasSelection();
    Magick::Image& scratch = target->scratch;
    operations::ChangeWindow(
        *target,
        {workspace::kUndoPicture, description, operations::ModifiedMark::BeforeChange,
         operations::SizeOf(target->image)},
        [&](Magick::Image& picture, Magick::Image& mask) {
            operations::FilterPictureOrSelection(picture, scratch, mask, has_selection, op);
        });
}

} // namespace

void TMainForm::FindEdgesExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TFindEdgesDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const operations::RadiusFields fields = operations::CheckRadius(TextOf(dialog.Edit1));
    if (Refused(fields.message)) return;
    const double radius = fields.radius;
    FilterTarget(target, QStringLiteral("Find edges"), [radius](Magick::Image& picture) { picture.edge(radius); });
}

void TMainForm::MedianExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TMedianDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const operations::RadiusFields fields = operations::CheckRadius(TextOf(dialog.Edit1));
    if (Refused(fields.message)) return;
    const double radius = fields.radius;
    FilterTarget(target, QStringLiteral("Median"), [radius](Magick::Image& picture) { picture.medianFilter(radius); });
}

void TMainForm::AdaptiveThresoldExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TAdaptThresDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const std::string width_text = TextOf(dialog.Edit1), height_text = TextOf(dialog.Edit2),
                      offset_text = TextOf(dialog.Edit3);
    if (Refused(operations::CheckAdaptiveThreshold(width_text, height_text, offset_text, target->image.columns(),
                                                   target->image.rows())))
        return;
    FilterTarget(target, QStringLiteral("Adaptive threshold"), [&](Magick::Image& picture) {
        const int width = platform::StrToInt(width_text);
        const int height = platform::StrToInt(height_text);
        const int offset = platform::StrToInt(offset_text);
        picture.adaptiveThreshold(static_cast<unsigned int>(width), static_cast<unsigned int>(height),
                                  operations::ScaleToSamples(offset));
    });
}

void TMainForm::BlurExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TBlurDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const std::string radius_text = TextOf(dialog.Edit1);
    if (Refused(operations::CheckOneValue(radius_text))) return;
    // Refused as the library refuses the other filters' kernels that outgrow
    // the picture; its blur would return shifted values without a word.
    if (operations::BlurKernelOutgrows(radius_text, target->image.columns(), target->image.rows())) {
        platform::ShowError(
            operations::FailureMessage(QStringLiteral("Blur"), operations::kSmallerThanRadius));
        return;
    }
    FilterTarget(target, QStringLiteral("Blur"), [&](Magick::Image& picture) {
        picture.blur(platform::StrToFloat(radius_text), operations::kBlurSigma);
    });
}

void TMainForm::ContrastExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TContrastDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const std::string value_text = TextOf(dialog.Edit1);
    if (Refused(operations::CheckOneValue(value_text))) return;
    FilterTarget(target, QStringLiteral("Contrast"), [&](Magick::Image& picture) {
        // Any value but 0 raises the contrast; 0 lowers it.
        picture.contrast(static_cast<unsigned int>(platform::StrToInt(value_text)));
    });
}

void TMainForm::DespeckleExecute()
{
    if (TImageForm* target = ActiveImageForm())
        FilterTarget(target, QStringLiteral("Despeckle"), [](Magick::Image& picture) { picture.despeckle(); });
}

void TMainForm::EnhanceExecute()
{
    if (TImageForm* target = ActiveImageForm())
        FilterTarget(target, QStringLiteral("Enhance"),
                     [](Magick::Image& picture) { operations::EnhancePicture(picture); });
}

void TMainForm::EqualizeExecute()
{
    if (TImageForm* target = ActiveImageForm())
        FilterTarget(target, QStringLiteral("Equalize"), [](Magick::Image& picture) { picture.equalize(); });
}

void TMainForm::NormalizeExecute()
{
    if (TImageForm* target = ActiveImageForm())
        FilterTarget(target, QStringLiteral("Normalize"), [](Magick::Image& picture) { picture.normalize(); });
}

void TMainForm::ReduceNoiseExecute()
{
    if (TImageForm* target = ActiveImageForm())
        FilterTarget(target, QStringLiteral("Reduce noise"), [](Magick::Image& picture) { picture.reduceNoise(3.0); });
}

void TMainForm::SharpenExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TSharpenDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const std::string radius_text = TextOf(dialog.Edit1), sigma_text = TextOf(dialog.Edit2);
    // The picture's size bounds the kernel a radius of 0 lets the library search for.
    if (Refused(operations::CheckSharpen(radius_text, sigma_text, target->image.columns(), target->image.rows())))
        return;
    FilterTarget(target, QStringLiteral("Sharpen"), [&](Magick::Image& picture) {
        const double radius = platform::StrToFloat(radius_text);
        const double sigma = platform::StrToFloat(sigma_text);
        picture.sharpen(radius, sigma);
    });
}

void TMainForm::ThresoldExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    TThresholdDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;
    const std::string value_text = TextOf(dialog.Edit1);
    if (Refused(operations::CheckOneValue(value_text))) return;
    FilterTarget(target, QStringLiteral("Threshold"), [&](Magick::Image& picture) {
        picture.threshold(operations::ScaleToSamples(platform::StrToFloat(value_text)));
    });
}
