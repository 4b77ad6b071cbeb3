// The texture analyser command and the completion of its scan.
#include "app/MainForm.h"

#include "platform/ImageChooser.h"
#include "platform/Messages.h"
#include "platform/Ui.h"
#include "platform/core/Convert.h"
#include "stereo/ProgressDlg.h"
#include "texture/GLCMDlg.h"
#include "texture/GLCMScan.h"
#include "texture/core/RedBytes.h"
#include "texture/core/TextureBuffers.h"
#include "workspace/ImageForm.h"
#include "workspace/core/MemoryBudget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool Empty(const QLineEdit* edit) { return edit->text().isEmpty(); }

// Whether the shared budget holds the windows of `maps` feature maps of
// columns x rows, each stretched to the picture's width x height.
bool ResultWindowsFit(std::uint64_t maps, std::int32_t width, std::int32_t height, std::int32_t columns,
                      std::int32_t rows)
{
    return maps == 0 || workspace::SharedMemoryBudget().Fits(workspace::StretchedWindowsBytes(
                            maps, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                            static_cast<std::uint64_t>(columns), static_cast<std::uint64_t>(rows)));
}

std::int32_t IntOf(const QLineEdit* edit) { return platform::StrToInt(edit->text().toStdString()); }

} // namespace

void TMainForm::FreeFeatureMaps()
{
    for (unsigned char** map : {&asm_map, &correlation_map, &contrast_map, &entropy_map, &idm_map}) {
        std::free(*map);
        *map = nullptr;
    }
}

void TMainForm::TextureAnalyzerExecute()
{
    TGLCMDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;

    platform::MdiChild* source = platform::ChosenWindow(dialog.ComboImages);
    const int direction = dialog.ChosenDirection();
    if (Empty(dialog.Edit4) || Empty(dialog.Edit2) || Empty(dialog.Edit5) || !source || direction < 0) {
        platform::ShowError(QStringLiteral("Values must not be empty."));
        return;
    }
    window_height = IntOf(dialog.Edit5);
    window_width = IntOf(dialog.Edit4);
    glcm_step = IntOf(dialog.Edit2);
    if (window_height == 0 || window_width == 0 || glcm_step == 0) {
        platform::ShowError(QStringLiteral("Values must not be zero."));
        return;
    }
    const Magick::Image& picture = *static_cast<TImageForm*>(source)->GetImage();
    // A rectangle as wide or as high as the picture has no position in it.
    if (static_cast<std::size_t>(window_width) >= picture.columns() ||
        static_cast<std::size_t>(window_height) >= picture.rows()) {
        platform::ShowError(QStringLiteral("Scanning window too large."));
        return;
    }
    image_width = static_cast<std::int32_t>(picture.columns());
    image_height = static_cast<std::int32_t>(picture.rows());

    const std::size_t positions = static_cast<std::size_t>(image_width - window_width) *
                                  static_cast<std::size_t>(image_height - window_height);
    // The result windows must fit before the user waits for the scan (and
    // again after it, when other windows may have taken the room).
    std::uint64_t ticked = 0;
    for (const QCheckBox* box :
         {dialog.CheckBox1, dialog.CheckBox2, dialog.CheckBox3, dialog.CheckBox4, dialog.CheckBox5})
        ticked += box->isChecked() ? 1 : 0;
    if (!ResultWindowsFit(ticked, image_width, image_height, image_width - window_width,
                          image_height - window_height)) {
        platform::ShowError(QStringLiteral("Not enough memory."));
        return;
    }
    texture::ByteBuffer grey =
        texture::AllocateBytes(static_cast<std::size_t>(image_width) * static_cast<std::size_t>(image_height));
    if (!grey) {
        platform::ShowError(GLCMScan::FailureMessage());
        return;
    }
    // The picture before the feature buffers: a read the library refuses
    // leaves nothing held.
    texture::CopyRedBytes(picture, grey.get());
    bool allocated = true;
    const std::array<std::pair<QCheckBox*, unsigned char**>, 5> features{{{dialog.CheckBox1, &entropy_map},
                                                                          {dialog.CheckBox4, &asm_map},
                                                                          {dialog.CheckBox2, &contrast_map},
                                                                          {dialog.CheckBox3, &correlation_map},
                                                                          {dialog.CheckBox5, &idm_map}}};
    FreeFeatureMaps();
    for (const auto& [box, map] : features) {
        if (!allocated || !box->isChecked()) continue;
        *map = texture::AllocateBytes(positions).release();
        allocated = *map != nullptr;
    }
    if (!allocated) {
        FreeFeatureMaps();
        platform::ShowError(GLCMScan::FailureMessage());
        return;
    }
    StartTextureScan(grey.release(), direction);
}

void TMainForm::StartTextureScan(unsigned char* grey, int direction)
{
    auto* dialog = new TProgressDlg(this);
    progress_dlg = dialog;
    auto* worker = new GLCMScan(true);
    dialog->SetWorkerThread(worker);
    worker->OnTerminate = [this](QObject* sender) { TextureScanDone(sender); };
    worker->SetParameters(window_width, window_height, glcm_step, direction, dialog->ProgressBar, entropy_map, asm_map,
                          contrast_map, correlation_map, idm_map, grey, image_width, image_height);
    worker->Resume();
    platform::ui().runModal(*dialog);
}

void TMainForm::TextureScanDone(QObject* sender)
{
    auto* worker = static_cast<GLCMScan*>(sender);
    // The handler is the last user of the feature buffers: they go on every path.
    struct Result {
        texture::ByteBuffer map;
        const char* title;
    };
    std::array<Result, 5> results{{{texture::ByteBuffer(asm_map), "Angular Second Moment"},
                                   {texture::ByteBuffer(correlation_map), "Correlation"},
                                   {texture::ByteBuffer(contrast_map), "Contrast"},
                                   {texture::ByteBuffer(entropy_map), "Entropy"},
                                   {texture::ByteBuffer(idm_map), "Inverse difference moment"}}};
    asm_map = correlation_map = contrast_map = entropy_map = idm_map = nullptr;

    // Only the user's Cancel discards the result; a window gone some other
    // way is no cancel.
    const bool cancelled = progress_dlg && progress_dlg->cancelled;
    if (progress_dlg) progress_dlg->close();
    if (cancelled) return;
    if (worker->failed) {
        platform::ShowError(GLCMScan::FailureMessage());
        return;
    }

    const int columns = image_width - window_width;
    const int rows = image_height - window_height;
    // Every window the maps need must fit in the shared budget before the first one opens.
    const auto maps = static_cast<std::uint64_t>(
        std::count_if(results.begin(), results.end(), [](const Result& result) { return result.map != nullptr; }));
    if (!ResultWindowsFit(maps, image_width, image_height, columns, rows)) {
        platform::ShowError(QStringLiteral("Not enough memory."));
        return;
    }
    for (Result& result : results) {
        if (!result.map) continue;
        auto* form = new TImageForm();
        AddChild(form);
        form->SetTitle(QString::fromLatin1(result.title));
        const bool loaded = form->LoadGreyMap(result.map.get(), columns, rows);
        result.map.reset();
        if (!loaded) continue;
        form->ResampleTo(image_width, image_height);
        // Sized for the stretched picture, not for the map it was made from.
        form->resize(form->sizeHint());
    }
}
