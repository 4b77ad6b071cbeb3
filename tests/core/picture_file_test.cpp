// Reading a picture file as Open and New do: one descriptor opened without
// blocking, the size checked on what was opened and again on what was read,
// the format allowed, the first frame alone decoded; and where New finds
// its template.
#include "workspace/core/PictureFile.h"

#include "../support/Deadline.h"
#include "../support/HostileFiles.h"
#include "../support/ManyFrameGif.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace workspace;

namespace {

constexpr std::uint64_t kPlenty = std::uint64_t{1} << 30;

class PictureFileRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() /
               ("tessarine_picture_file_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string Path(const char* name) const { return (root / name).string(); }
    // A 6 x 4 picture, red on its left half, blue on its right.
    std::string WritePicture(const char* name) const
    {
        Magick::Image picture(Magick::Geometry(6, 4), Magick::Color("blue"));
        picture.depth(8);
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 3; ++x) picture.pixelColor(x, y, Magick::Color("red"));
        picture.magick("PNG");
        picture.write(Path(name));
        return Path(name);
    }
    static std::string Content(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;
};

} // namespace

TEST_F(PictureFileRead, ReadsTheBytesOfTheFileAndDecodesThem)
{
    const std::string path = WritePicture("picture.png");
    Magick::Blob bytes;
    ASSERT_EQ(ReadPictureBytes(path, kPlenty, bytes), "");
    const std::string content = Content(path);
    ASSERT_EQ(bytes.length(), content.size());
    EXPECT_EQ(std::string(static_cast<const char*>(bytes.data()), bytes.length()), content);

    Magick::Image picture;
    ASSERT_EQ(ReadPictureFile(path, kPlenty, picture), "");
    EXPECT_EQ(picture.magick(), "PNG");
    EXPECT_EQ(picture.columns(), 6u);
    EXPECT_EQ(picture.rows(), 4u);
    EXPECT_EQ(picture.pixelColor(2, 3), Magick::Color("red"));
    EXPECT_EQ(picture.pixelColor(3, 0), Magick::Color("blue"));
    // The library's messages still name the file.
    std::ofstream(Path("broken.png"), std::ios::binary) << "not a picture";
    Magick::Image broken;
    const std::string problem = ReadPictureFile(Path("broken.png"), kPlenty, broken);
    EXPECT_NE(problem.find(Path("broken.png")), std::string::npos) << problem;
    EXPECT_EQ(broken.columns(), 0u);
}

TEST_F(PictureFileRead, OnlyTheFirstFrameIsDecoded)
{
    // 200 000 frames whose last is broken: every frame decoded would take
    // tens of seconds and gigabytes, and then fail on the last one.
    const std::string path = Path("frames.gif");
    testing_support::WriteManyFrameGif(path, 200000);
    const testing_support::Deadline deadline(std::chrono::seconds(120), "reading a GIF of 200 000 frames");
    Magick::Image picture;
    ASSERT_EQ(ReadPictureFile(path, kPlenty, picture), "");
    EXPECT_EQ(picture.magick(), "GIF");
    EXPECT_EQ(picture.columns(), 1u);
    EXPECT_EQ(picture.rows(), 1u);
    EXPECT_EQ(picture.pixelColor(0, 0), Magick::Color("blue"));
    // The file is what the fixture says: read whole, its last frame breaks it.
    testing_support::WriteManyFrameGif(Path("few.gif"), 3);
    std::vector<Magick::Image> frames;
    EXPECT_THROW(Magick::readImages(&frames, Path("few.gif")), Magick::Exception);
    Magick::Image header;
    EXPECT_THROW(header.ping(Path("few.gif")), Magick::Exception);
    Magick::Image first;
    EXPECT_EQ(ReadPictureFile(Path("few.gif"), kPlenty, first), "");
    EXPECT_EQ(first.pixelColor(0, 0), Magick::Color("blue"));
}

TEST_F(PictureFileRead, APathSwappedForAFifoAfterItsCheckIsRefusedWithoutBlocking)
{
    const std::string path = WritePicture("picture.png");
    const testing_support::Deadline deadline(std::chrono::seconds(60), "reading a path swapped for a FIFO");
    int swaps = 0;
    const auto swap = [&](PictureReadStep step) {
        if (step != PictureReadStep::PathChecked) return;
        ++swaps;
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    };
    Magick::Image picture;
    EXPECT_EQ(ReadPictureFile(path, kPlenty, picture, swap), "Not a regular file (" + path + ")");
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(picture.columns(), 0u);
    // A FIFO from the start is refused by the path's check.
    EXPECT_EQ(ReadPictureFile(path, kPlenty, picture), "Not a regular file (" + path + ")");
}

TEST_F(PictureFileRead, AFileLargerThanTheBudgetIsRefusedBeforeAndAfterItsRead)
{
    const std::string path = WritePicture("picture.png");
    const std::uint64_t size = std::filesystem::file_size(path);
    Magick::Blob bytes;
    EXPECT_EQ(ReadPictureBytes(path, size, bytes), "");
    EXPECT_EQ(bytes.length(), size);
    EXPECT_EQ(ReadPictureBytes(path, size - 1, bytes),
              "The file (" + std::to_string(size) + " bytes) is too large for this machine's memory (" + path + ")");

    // Grown after its size was checked: what was read counts.
    const auto grow = [&](std::uint64_t by) {
        return [&path, by](PictureReadStep step) {
            if (step != PictureReadStep::FileOpened) return;
            std::ofstream(path, std::ios::binary | std::ios::app) << std::string(by, '\0');
        };
    };
    const std::uint64_t budget = size + 100;
    Magick::Image picture;
    const std::string problem = ReadPictureFile(path, budget, picture, grow(5000));
    EXPECT_EQ(problem.rfind("The file (", 0), 0u) << problem;
    EXPECT_NE(problem.find("bytes) is too large for this machine's memory (" + path + ")"), std::string::npos) << problem;
    EXPECT_EQ(picture.columns(), 0u);
    // Grown within the budget, what was read is what is decoded (trailing
    // bytes after a PNG's end do not matter to it).
    const std::uint64_t grown = std::filesystem::file_size(path);
    EXPECT_EQ(ReadPictureBytes(path, grown + 100, bytes, grow(50)), "");
    EXPECT_EQ(bytes.length(), grown + 50);
    EXPECT_EQ(ReadPictureFile(path, kPlenty, picture), "");
    EXPECT_EQ(picture.columns(), 6u);

    // A file replaced by a larger one after the path's check is measured as opened.
    const std::string larger = Path("larger.png");
    testing_support::WriteText(larger, std::string(2 * budget, 'x'));
    const auto replace = [&](PictureReadStep step) {
        if (step == PictureReadStep::PathChecked) std::filesystem::rename(larger, path);
    };
    EXPECT_EQ(ReadPictureBytes(path, budget, bytes, replace),
              FileTooLargeReason(2 * budget, path));
}

TEST_F(PictureFileRead, APictureWhoseWindowWouldNotFitIsRefusedBeforeItsPixels)
{
    const std::string path = WritePicture("picture.png");
    Magick::Image picture;
    // Room for the file's bytes, not for a window of 6 x 4.
    EXPECT_EQ(ReadPictureFile(path, std::filesystem::file_size(path) + 10, picture), TooLargeReason(6, 4));
    EXPECT_EQ(picture.columns(), 0u);
}

TEST_F(PictureFileRead, RemovedFormatsAndEmptyFilesAreRefusedBeforeTheLibrary)
{
    const std::string picture = WritePicture("picture.png");
    const std::string fifo = Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const testing_support::ProgramTrap trap(root / "trap");
    const testing_support::Deadline deadline(std::chrono::seconds(60), "reading files of removed formats");
    for (const testing_support::HostileFile& file : testing_support::HostileFiles(picture, fifo)) {
        const std::string path = Path(file.name.c_str());
        testing_support::WriteText(path, file.content);
        Magick::Image read;
        const std::string problem = ReadPictureFile(path, kPlenty, read);
        EXPECT_NE(problem.find("(" + file.format + ") is not a format this program opens (" + path + ")"),
                  std::string::npos)
            << file.name << ": " << problem;
        EXPECT_EQ(trap.Started(), "") << file.name;
    }
    testing_support::WriteText(Path("empty.png"), "");
    Magick::Image read;
    EXPECT_EQ(ReadPictureFile(Path("empty.png"), kPlenty, read), "The file is empty (" + Path("empty.png") + ")");
}

TEST_F(PictureFileRead, TheTemplateIsLookedUpInTheCurrentFolderFirstThenBesideTheProgram)
{
    // In a folder of the test's own, and back whatever happens.
    struct CurrentFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        ~CurrentFolder() { std::filesystem::current_path(previous); }
    } const current;
    std::filesystem::create_directories(root / "work");
    std::filesystem::create_directories(root / "program");
    std::filesystem::current_path(root / "work");
    const std::string program = (root / "program").string() + "/";
    EXPECT_EQ(TemplatePath(program), "");
    Magick::Image picture;
    EXPECT_EQ(ReadTemplatePicture(program, kPlenty, picture),
              "No such file or directory (wp.bin, " + program + "wp.bin)");

    Magick::Image(Magick::Geometry(3, 2), Magick::Color("green")).write("png:" + program + "wp.bin");
    EXPECT_EQ(TemplatePath(program), program + "wp.bin");
    ASSERT_EQ(ReadTemplatePicture(program, kPlenty, picture), "");
    EXPECT_EQ(picture.columns(), 3u);

    // Anything under the name in the current folder is the template, even one
    // that cannot be read: it is refused, never passed over.
    ASSERT_EQ(::mkfifo("wp.bin", 0600), 0);
    EXPECT_EQ(TemplatePath(program), "wp.bin");
    EXPECT_EQ(ReadTemplatePicture(program, kPlenty, picture), "Not a regular file (wp.bin)");
    std::filesystem::remove("wp.bin");
    Magick::Image(Magick::Geometry(5, 7), Magick::Color("red")).write("png:wp.bin");
    ASSERT_EQ(ReadTemplatePicture(program, kPlenty, picture), "");
    EXPECT_EQ(picture.columns(), 5u);
    EXPECT_EQ(picture.rows(), 7u);
}

TEST_F(PictureFileRead, ARelativeNameIsNeverTakenForACodersPrefix)
{
    struct CurrentFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        ~CurrentFolder() { std::filesystem::current_path(previous); }
    } const current;
    std::filesystem::current_path(root);
    // A PNG under a name that starts like "coder:", gone from the folder once
    // opened: the library, finding no such file, would hand the bytes to the
    // raw CMYK coder, which needs a size given.
    WritePicture("cmyk:picture.png");
    const auto remove = [](PictureReadStep step) {
        if (step == PictureReadStep::FileOpened) std::filesystem::remove("cmyk:picture.png");
    };
    Magick::Image picture;
    ASSERT_EQ(ReadPictureFile("cmyk:picture.png", kPlenty, picture, remove), "");
    EXPECT_EQ(picture.magick(), "PNG");
    EXPECT_EQ(picture.columns(), 6u);
}
