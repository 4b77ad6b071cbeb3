/*
 * Calls RestartWithSleepingHelperThreads and InitImaging before GoogleTest takes its flags, then
 * runs every test inside one TApplication.
 */
#include "app/Application.h"
#include "platform/Environment.h"
#include "workspace/core/ImagingStart.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    workspace::RestartWithSleepingHelperThreads(argv);
    platform::InitImaging(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
