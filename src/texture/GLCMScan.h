#pragma once
// The texture analysis' worker: runs the co-occurrence scan of a grey picture
// on its own thread and helper threads, reports each finished row to the
// progress bar through a synchronous call, and stops at the next position once
// termination is requested. From SetParameters on it owns the grey picture
// and frees it when its run ends, on every path; the feature buffers stay the
// command's.
#include "platform/WorkerThread.h"
#include "texture/core/TextureBuffers.h"

#include <QPointer>
#include <QString>

#include <cstdint>

class QProgressBar;

class GLCMScan : public platform::WorkerThread {
    Q_OBJECT
public:
    explicit GLCMScan(bool create_suspended);
    ~GLCMScan() override;

    // Arguments in the order the command passes them. `grey` is
    // image_width x image_height bytes from texture::AllocateBytes, row-major;
    // each map is (image_width - rect_width) x (image_height - rect_height)
    // bytes, or null when its feature is not wanted.
    void SetParameters(int rect_width, int rect_height, int step, int direction, QProgressBar* progress_bar,
                       std::uint8_t* entropy_map, std::uint8_t* asm_map, std::uint8_t* contrast_map,
                       std::uint8_t* correlation_map, std::uint8_t* idm_map, std::uint8_t* grey, int image_width,
                       int image_height);
    // Runs in the GUI thread: the bar shows `percent`.
    void ShowProgress();

    // What the termination handler shows when `failed` is set, and what the
    // command shows when its own buffers cannot be had.
    static QString FailureMessage() { return QStringLiteral("Not enough memory for this analysis."); }

    int image_width = 0;
    int image_height = 0;
    texture::ByteBuffer grey;
    // Not owned.
    std::uint8_t* entropy_map = nullptr;
    std::uint8_t* asm_map = nullptr;
    std::uint8_t* contrast_map = nullptr;
    std::uint8_t* correlation_map = nullptr;
    std::uint8_t* idm_map = nullptr;
    // The progress window's bar; used only inside ShowProgress.
    QPointer<QProgressBar> progress_bar;
    int percent = 0;
    int rect_width = 0;
    int rect_height = 0;
    int step = 0;
    int direction = 0;
    int rows = 0;
    int cols = 0;
    // Helper threads that share the rows; 0: as many as the processors and
    // the memory allow.
    int helper_threads = 0;
    // Written by the worker only: the scan could not be made (no position,
    // or memory for its working buffers). The termination handler reads it.
    bool failed = false;

protected:
    void Execute() override;

private:
    void ScanTextures();
};
