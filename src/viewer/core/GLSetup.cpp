#include "viewer/core/GLSetup.h"

namespace viewer {

std::optional<std::string> SetupFailureText(const GLSetupProbe& probe)
{
    if (!probe.surface_created) return "Can't create a GL device context.";
    if (!probe.context_created) return "Can't create a GL rendering context.";
    // No desktop OpenGL at all: no format of the kind asked exists.
    if (!probe.desktop_gl) return "Can't find a suitable pixelformat.";
    // Desktop OpenGL, but without the fixed-function pipeline that was asked.
    if (!probe.fixed_function) return "Can't set the pixelformat.";
    if (!probe.made_current) return "Can't activate the GL rendering context.";
    return std::nullopt;
}

} // namespace viewer
