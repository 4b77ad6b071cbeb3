#include "texture/GLCMScan.h"

#include "texture/core/SlidingCooccurrence.h"

#include <QProgressBar>


// The rows run on helper threads, which carry the level the user picks.
GLCMScan::GLCMScan(bool create_suspended) : WorkerThread(create_suspended) { ComputeOnHelpers(); }

// Execute works on this object's members: end a running scan before they go.
GLCMScan::~GLCMScan() { StopAndWait(); }

void GLCMScan::SetParameters(int rect_width, int rect_height, int step, int direction, QProgressBar* progress_bar,
                             std::uint8_t* entropy_map, std::uint8_t* asm_map, std::uint8_t* contrast_map,
                             std::uint8_t* correlation_map, std::uint8_t* idm_map, std::uint8_t* grey,
                             int image_width, int image_height)
{
    this->rect_width = rect_width;
    this->rect_height = rect_height;
    this->step = step;
    this->direction = direction;
    this->progress_bar = progress_bar;
    this->entropy_map = entropy_map;
    this->asm_map = asm_map;
    this->contrast_map = contrast_map;
    this->correlation_map = correlation_map;
    this->idm_map = idm_map;
    this->grey.reset(grey);
    this->image_width = image_width;
    this->image_height = image_height;
    rows = image_height - rect_height;
    cols = image_width - rect_width;
}

void GLCMScan::ShowProgress()
{
    if (progress_bar) progress_bar->setValue(percent);
}

void GLCMScan::Execute()
{
    FreeOnTerminate = true;
    ScanTextures();
}

void GLCMScan::ScanTextures()
{
    class Control final : public texture::ScanControl {
    public:
        explicit Control(GLCMScan& scan) : scan_(scan) {}
        // The helpers pass the worker's own pause gate and see its
        // termination request at every position.
        bool ShouldStop() override { return scan_.PollTerminated(); }
        // In the worker's thread, which alone talks to the GUI.
        void RowDone(int row_percent) override
        {
            scan_.percent = row_percent;
            scan_.SynchronizeReport([this] { scan_.ShowProgress(); });
        }

    private:
        GLCMScan& scan_;
    };

    texture::ScanSettings settings;
    settings.rect_width = rect_width;
    settings.rect_height = rect_height;
    settings.step = step;
    settings.direction = direction;
    settings.image_width = image_width;
    settings.image_height = image_height;
    texture::FeatureMaps maps{};
    maps[texture::kEntropy] = entropy_map;
    maps[texture::kAngularSecondMoment] = asm_map;
    maps[texture::kContrast] = contrast_map;
    maps[texture::kCorrelation] = correlation_map;
    maps[texture::kInverseDifferenceMoment] = idm_map;

    // Stays set if anything escapes the scan.
    failed = true;
    Control control(*this);
    const texture::ScanOutcome outcome = texture::FastScanTextures(settings, std::move(grey), maps, control, helper_threads, nullptr, &HelperPriority());
    failed = outcome == texture::ScanOutcome::Failed;
}
