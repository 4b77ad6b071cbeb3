#include "workspace/core/ImagingStart.h"

#include <Magick++.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>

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

void RestartWithSleepingHelperThreads(char** argv)
{
    // The threads' runtime reads the policy once, as it loads with the
    // library, before main: only a new start of the program can give it one.
    if (!argv || !argv[0] || std::getenv("OMP_WAIT_POLICY")) return;
    if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not restarted: the program runs on as it was started.
}

} // namespace workspace
