// Open, Save, Save As and the zoom commands of the main window.
#include "app/MainForm.h"

#include "platform/Messages.h"
#include "platform/Ui.h"
#include "workspace/ImageForm.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/PictureSave.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

// The formats the picture dialogs offer: description, then the patterns.
struct FilterEntry {
    const char* description;
    const char* patterns; // separated by ";"
};
const FilterEntry kPictureFilter[] = {
    {"All", "*.jpg;*.jpeg;*.bmp;*.ico;*.wmf;*.gif;*.png;*.wbmp;*.avs;*.tif;*.tiff;*.cmyka;*.cmyk;*.dib;*.dcx;*.pcx;*.8bim"},
    {"JPEG Image File", "*.jpg"},
    {"JPEG Image File", "*.jpeg"},
    {"Bitmaps", "*.bmp"},
    {"Icons", "*.ico"},
    {"Metafiles", "*.wmf"},
    {"GIF Image File", "*.gif"},
    {"Portable Network Graphics", "*.png"},
    {"AVS X image", "*.avs"},
    {"Tagged Image File", "*.tif"},
    {"Tagged Image File", "*.tiff"},
    {"CMYKA files", "*.cmyka"},
    {"CMYK files", "*.cmyk"},
    {"Windows bitmap image", "*.dib"},
    {"Multi-page Paintbrush", "*.dcx"},
    {"ZSoft IBM PC Paintbrush", "*.pcx"},
    {"Photoshop resource format", "*.8bim"},
    {"Wireless Bitmap (level 0) image", "*.wbmp"},
};

// Qt reads the patterns of a filter from its parentheses, separated by spaces.
QStringList PictureFilters()
{
    QStringList filters;
    for (const FilterEntry& entry : kPictureFilter) {
        const QString patterns = QString::fromLatin1(entry.patterns).split(QLatin1Char(';')).join(QLatin1Char(' '));
        filters << QString::fromLatin1(entry.description) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

QFileDialog* MakePictureDialog(QWidget* owner, const QString& caption, QFileDialog::AcceptMode mode)
{
    auto* dialog = new QFileDialog(owner, caption);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    // A name that names no file is accepted: the command answers it.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(PictureFilters());
    return dialog;
}

QString ChosenName(const QFileDialog& dialog) { return dialog.selectedFiles().value(0); }

// The platform's own question before a file chosen in the save dialog is
// replaced, asked through the program's seam; true for Yes. What is no
// regular file is not asked about: the save refuses it.
bool MayReplace(const QFileDialog& dialog, const QString& name)
{
    if (!QFileInfo(name).isFile()) return true;
    platform::BoxRequest question;
    question.caption = dialog.windowTitle();
    question.text = QFileInfo(name).fileName() + QStringLiteral(" already exists.\nDo you want to replace it?");
    question.icon = platform::BoxIcon::Exclamation;
    question.buttons = platform::BoxButtons::YesNo;
    return platform::ui().showBox(question) == platform::BoxAnswer::Yes;
}

} // namespace

void TMainForm::CreatePictureDialogs()
{
    open_dialog = MakePictureDialog(this, QStringLiteral("Open"), QFileDialog::AcceptOpen);
    open_dialog->setObjectName(QStringLiteral("OpenPictureDialog"));
    save_dialog = MakePictureDialog(this, QStringLiteral("Save As"), QFileDialog::AcceptSave);
    save_dialog->setObjectName(QStringLiteral("SavePictureDialog"));
    save_dialog->setDefaultSuffix(QStringLiteral("jpg"));
    // The dialog's own question would bypass the program's message boxes:
    // the command asks it (SaveAsTarget).
    save_dialog->setOption(QFileDialog::DontConfirmOverwrite);
}

void TMainForm::OpenPictureExecute()
{
    if (platform::ui().runFileDialog(*open_dialog)) OpenPictureAccept();
}

void TMainForm::OpenPictureAccept()
{
    const QString name = ChosenName(*open_dialog);
    const QFileInfo file(name);
    if (name.isEmpty() || !file.exists() || file.isDir()) {
        platform::ShowError(QStringLiteral("File don't exist."));
        return;
    }
    auto* form = new TImageForm();
    AddChild(form);
    form->OpenFile(name);
}

bool TMainForm::WritePicture(TImageForm* target, const QString& file_name)
{
    // Into a new file renamed over the old one: a failure leaves the old file as it was.
    const std::string reason = workspace::SavePictureFile(*target->GetImage(), QFile::encodeName(file_name).toStdString());
    if (reason.empty()) return true;
    platform::ShowError(QStringLiteral("Fail saving file: ") + QString::fromLocal8Bit(reason.c_str()));
    return false;
}

void TMainForm::SaveAsExecute() { SaveAsTarget(ActiveImageForm()); }

void TMainForm::SaveAsTarget(TImageForm* target)
{
    if (!target) return;
    // Only the active window left its title in the dialog; a window saving
    // itself while it closes in the background must not be offered another
    // window's file name.
    if (target != ActiveImageForm()) platform::ProposeFileName(*save_dialog, target->GetTitle());
    // An existing file is replaced only after Yes; No goes back to the
    // dialog for another name, as the platform's question does.
    for (;;) {
        if (!platform::ui().runFileDialog(*save_dialog)) return;
        if (MayReplace(*save_dialog, ChosenName(*save_dialog))) break;
    }
    SaveAsAcceptTarget(target);
}

void TMainForm::SaveAsAccept() { SaveAsAcceptTarget(ActiveImageForm()); }

void TMainForm::SaveAsAcceptTarget(TImageForm* target)
{
    if (!target) return;
    const QString name = ChosenName(*save_dialog);
    if (!WritePicture(target, name)) return;
    target->SetModified(false);
    target->SetFilePath(name);
}

void TMainForm::FileSaveExecute() { FileSaveTarget(ActiveImageForm()); }

void TMainForm::FileSaveTarget(TImageForm* target)
{
    if (!target) return;
    if (target->GetFilePath().isEmpty()) {
        SaveAsTarget(target);
        return;
    }
    if (WritePicture(target, target->GetFilePath())) target->SetModified(false);
}

void TMainForm::ZoomplusExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    const Magick::Image& picture = *target->GetImage();
    // The new zoomed copy is made while the old one is still held: it must
    // fit in what the budget shared by all windows has left. Beyond that the
    // step is refused silently, as at the largest zoom.
    const std::uint64_t zoomed_pixels = workspace::SharedMemoryBudget().Left() / workspace::kZoomedBytesPerPixel;
    const float next = workspace::ZoomInStep(target->GetZoom(), picture.columns(), picture.rows(), zoomed_pixels);
    if (next != target->GetZoom()) target->SetZoom(next);
}

void TMainForm::ZoomminusExecute()
{
    TImageForm* target = ActiveImageForm();
    if (!target) return;
    const Magick::Image& picture = *target->GetImage();
    const float next = workspace::ZoomOutStep(target->GetZoom(), picture.columns(), picture.rows());
    if (next == target->GetZoom()) return;
    // Away from 100% the step makes a zoomed copy of its own beside the old one.
    if (!workspace::SharedMemoryBudget().Fits(workspace::ZoomStepBytes(picture.columns(), picture.rows(), next))) {
        platform::ShowError(QStringLiteral("Not enough memory."));
        return;
    }
    target->SetZoom(next);
}
