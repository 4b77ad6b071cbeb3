// Measures what an image window costs in resident memory per picture pixel:
// a window holding a new picture, the same after Open of a PNG, and the extra
// cost of a zoomed copy. Prints steady and peak bytes per pixel; the costs the
// memory budget counts are taken from these figures.
//   QT_QPA_PLATFORM=offscreen ./measure_window_memory
#include "app/Application.h"
#include "app/MainForm.h"
#include "platform/Environment.h"
#include "workspace/ImageForm.h"

#include <Magick++.h>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Resident and peak resident bytes of this process.
struct Resident {
    long long now = 0;
    long long peak = 0;
};

Resident ReadResident()
{
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "VmRSS:     1234 kB"
        if (line.rfind("VmRSS:", 0) == 0) r.now = std::stoll(line.substr(6)) * 1024;
        if (line.rfind("VmHWM:", 0) == 0) r.peak = std::stoll(line.substr(6)) * 1024;
    }
    return r;
}

// Lets the peak start again from what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Settle() { QCoreApplication::processEvents(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void Report(const char* what, long long pixels, const Resident& before, const Resident& after)
{
    std::printf("%-34s %10lld px  steady %6.1f B/px  peak %6.1f B/px\n", what, pixels,
                static_cast<double>(after.now - before.now) / static_cast<double>(pixels),
                static_cast<double>(after.peak - before.now) / static_cast<double>(pixels));
}

} // namespace

int main(int argc, char** argv)
{
    // One case per process: memory freed by an earlier case would be reused
    // and hide the cost of the next.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s new|open|zoom SIDE\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    const int side = std::atoi(argv[2]);
    const long long pixels = static_cast<long long>(side) * side;
    platform::InitImaging(argv[0]);
    int qt_argc = 1;
    TApplication app(qt_argc, argv);
    auto* main_form = new TMainForm();
    main_form->show();
    Settle();
    const std::string png = QDir::tempPath().toStdString() + "/tessarine_measure.png";
    if (what == "open") {
        Magick::Image picture(Magick::Geometry(side, side), Magick::Color("gray50"));
        picture.depth(8);
        picture.write(png);
    }
    Settle();
    ResetPeak();
    const Resident before = ReadResident();
    auto* form = new TImageForm();
    main_form->AddChild(form);
    if (what == "open") {
        form->OpenFile(QString::fromStdString(png));
    } else {
        form->image = Magick::Image(Magick::Geometry(side, side), Magick::Color("gray50"));
        form->ResetSelectionMask();
        form->RefreshAll();
    }
    Settle();
    const Resident after = ReadResident();
    Report((what + " " + std::to_string(side)).c_str(), pixels, before, after);
    if (what == "zoom") {
        ResetPeak();
        const Resident zoom_before = ReadResident();
        form->SetZoom(2.0f);
        Settle();
        const Resident zoom_after = ReadResident();
        // The zoomed copy at 2 replaces the one at 1: three pixels added per picture pixel.
        Report("  zoom 1 -> 2, per added zoomed px", 3 * pixels, zoom_before, zoom_after);
    }
    std::remove(png.c_str());
    delete main_form;
    return 0;
}
