#include "workspace/core/ImagingStart.h"
#include "workspace/core/PictureFormats.h"
#include "workspace/core/ResourcePolicy.h"

#include <Magick++.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Started as the program starts it.
    workspace::RestartWithSleepingHelperThreads(argv);
    workspace::StartImagingLibrary(argv[0]);
    // The cores read and write only the formats the program allows...
    workspace::RestrictPictureFormats();
    // ...and run under the program's own resource policy.
    workspace::ApplyResourcePolicy(workspace::MachineResourcePolicy());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
