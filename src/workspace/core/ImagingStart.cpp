#include "workspace/core/ImagingStart.h"

#include <Magick++.h>

#include <csignal>

namespace workspace {

void StartImagingLibrary(const char* argv0)
{
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::InitializeMagickEx(argv0, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
    MagickLib::DestroyExceptionInfo(&exception);
    // Without a handler the kernel's default for this signal ends the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace workspace
