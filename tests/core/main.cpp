#include <Magick++.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    Magick::InitializeMagick(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
