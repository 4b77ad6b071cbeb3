#pragma once
// What the OpenGL display control tells the user when its set-up fails.
#include <optional>
#include <string>

namespace viewer {

// What the set-up of a display found, in the order it tries.
struct GLSetupProbe {
    bool surface_created = false;    // a drawable surface for the control
    bool context_created = false;    // a rendering context
    bool desktop_gl = false;         // not OpenGL ES
    bool fixed_function = false;     // not a core profile: immediate mode and GLU work
    bool made_current = false;       // the context became current on the surface
};

// The message of the first step that failed; none when all succeeded.
std::optional<std::string> SetupFailureText(const GLSetupProbe& probe);

} // namespace viewer
