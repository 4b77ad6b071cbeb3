// Saving into a new file renamed over the target: a failure at any point
// leaves the target byte for byte as it was and no other file behind; what is
// not a regular file, or may not be written, is refused before any write.
#include "workspace/core/PictureSave.h"

#include "../support/AsOrdinaryUser.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using workspace::ReplaceFile;
using workspace::SavePictureFile;

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("tessarine_save_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

std::string WriteText(std::FILE* file, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? std::string() : "short write";
}

} // namespace

TEST_F(SaveFolder, AWriteThatFailsPartWayLeavesTheTargetAsItWasAndNothingElse)
{
    const std::string original = "the original picture file\n" + std::string(30000, 'o');
    WriteAll(Path("picture.png"), original);
    ASSERT_EQ(::chmod(Path("picture.png").c_str(), 0640), 0);
    struct Case { const char* what; std::function<std::string(std::FILE*)> write; };
    const Case cases[] = {
        {"reported", [](std::FILE* file) { WriteText(file, std::string(40960, 'x')); return std::string("No space left on device"); }},
        {"nothing written", [](std::FILE*) { return std::string("Write error"); }},
        {"thrown", [](std::FILE* file) -> std::string { WriteText(file, "half"); throw std::runtime_error("failed"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "thrown") {
            EXPECT_THROW(ReplaceFile(Path("picture.png"), c.write), std::runtime_error);
        } else {
            EXPECT_FALSE(ReplaceFile(Path("picture.png"), c.write).empty());
        }
        EXPECT_EQ(ReadAll(Path("picture.png")), original);
        EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
    }
    EXPECT_EQ(ReplaceFile(Path("picture.png"), [](std::FILE*) { return std::string("No space left on device"); }),
              "No space left on device");
    struct stat info {};
    ASSERT_EQ(::stat(Path("picture.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SaveFolder, AReplacedFileKeepsItsPermissionsAndALinkStaysALink)
{
    const mode_t saved_mask = ::umask(022);
    struct Case { const char* name; mode_t mode; };
    for (const Case& c : {Case{"private.png", 0600}, Case{"shared.png", 0664}, Case{"odd.png", 0751}}) {
        WriteAll(Path(c.name), "old");
        ASSERT_EQ(::chmod(Path(c.name).c_str(), c.mode), 0);
        EXPECT_EQ(ReplaceFile(Path(c.name), [](std::FILE* file) { return WriteText(file, "new content"); }), "");
        EXPECT_EQ(ReadAll(Path(c.name)), "new content");
        struct stat info {};
        ASSERT_EQ(::stat(Path(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
    }
    // A new file gets what any new file gets.
    EXPECT_EQ(ReplaceFile(Path("new.png"), [](std::FILE* file) { return WriteText(file, "fresh"); }), "");
    struct stat fresh {};
    ASSERT_EQ(::stat(Path("new.png").c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0644u);
    ::umask(saved_mask);

    // Saving through a link replaces the file it names; the link stays.
    std::filesystem::create_directories(folder / "real");
    WriteAll(folder / "real" / "picture.png", "old");
    std::filesystem::create_symlink(folder / "real" / "picture.png", folder / "link.png");
    EXPECT_EQ(ReplaceFile(Path("link.png"), [](std::FILE* file) { return WriteText(file, "through the link"); }), "");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
    EXPECT_EQ(ReadAll(folder / "real" / "picture.png"), "through the link");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.png", "new.png", "odd.png", "private.png", "real", "shared.png"}));
}

TEST_F(SaveFolder, WhatIsNoRegularFileOrHasNoFolderIsRefusedBeforeAnythingIsWritten)
{
    const std::string fifo = Path("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader, so that a write into the FIFO would not block but arrive.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::filesystem::create_directories(folder / "folder.png");
    const std::string missing = Path("no/such/folder/picture.png");
    struct Case { std::string path; std::string reason; };
    for (const Case& c : {Case{fifo, "Not a regular file (" + fifo + ")"},
                          Case{"/dev/null", "Not a regular file (/dev/null)"},
                          Case{Path("folder.png"), "Not a regular file (" + Path("folder.png") + ")"},
                          Case{missing, "No such file or directory (" + missing + ")"}}) {
        bool asked = false;
        EXPECT_EQ(ReplaceFile(c.path, [&](std::FILE* file) { asked = true; return WriteText(file, "picture"); }), c.reason);
        EXPECT_FALSE(asked) << c.path;
    }
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0); // nothing came through the FIFO
    ::close(reader);
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder.png", "pipe.png"}));
}

TEST(SaveAsOrdinaryUser, AFileOrFolderThatIsNotTheirsIsNeitherReplacedNorWritten)
{
    // As `nobody`: a read-only file in a folder open to all stays; a folder
    // closed to the user takes no new file. Under /tmp, which everyone may enter.
    char made[] = "/tmp/tessarine_save_user_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::filesystem::path folder = made;
    std::filesystem::create_directories(folder / "open");
    std::filesystem::create_directories(folder / "closed");
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder / "open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder / "closed").c_str(), 0555), 0);
    const std::string read_only = (folder / "open" / "read-only.png").string();
    WriteAll(read_only, "keep me");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    const std::string closed = (folder / "closed" / "new.png").string();
    const auto steps = [&] {
        const auto write = [](std::FILE* file) { return WriteText(file, "replaced"); };
        if (ReplaceFile(read_only, write) != "Permission denied (" + read_only + ")") return 1;
        if (ReadAll(read_only) != "keep me") return 2;
        if (ReplaceFile(closed, write) != "Permission denied (" + closed + ")") return 3;
        if (std::filesystem::exists(closed)) return 4;
        return 0;
    };
    if (::geteuid() != 0) EXPECT_EQ(steps(), 0);
    else EXPECT_EQ(testing_support::RunAsOrdinaryUser(steps, 30), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "open"), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

TEST_F(SaveFolder, ThePictureIsWrittenInTheFormatItsNameSays)
{
    Magick::Image made(Magick::Geometry(12, 8), Magick::Color("green"));
    struct Case { const char* name; const char* format; };
    for (const Case& c : {Case{"picture.png", "PNG"}, Case{"picture.jpg", "JPEG"}, Case{"picture.tif", "TIFF"},
                          Case{"picture.bmp", "BMP"}, Case{"picture.gif", "GIF"}}) {
        Magick::Image picture = made;
        EXPECT_EQ(SavePictureFile(picture, Path(c.name)), "") << c.name;
        Magick::Image back(Path(c.name));
        EXPECT_EQ(back.magick(), c.format) << c.name;
        EXPECT_EQ(back.columns(), 12u);
        // As after the library's own write, the picture has that format now.
        EXPECT_EQ(SavePictureFile(picture, Path("again")), "") << c.name;
        EXPECT_EQ(Magick::Image(Path("again")).magick(), c.format);
        std::filesystem::remove(Path("again"));
    }
    // A made picture has no format of its own: a name without a known
    // extension fails as the library's own write fails, leaving nothing.
    for (const char* name : {"picture", "picture.unknown"}) {
        Magick::Image picture = made;
        const std::string reason = SavePictureFile(picture, Path(name));
        EXPECT_NE(reason.find("No encode delegate for this image format"), std::string::npos) << reason;
        EXPECT_FALSE(std::filesystem::exists(Path(name)));
    }
    // A picture read from a file keeps its format under such a name.
    Magick::Image opened(Path("picture.png"));
    EXPECT_EQ(SavePictureFile(opened, Path("copy")), "");
    EXPECT_EQ(Magick::Image(Path("copy")).magick(), "PNG");
    EXPECT_EQ(Names(), (std::vector<std::string>{"copy", "picture.bmp", "picture.gif", "picture.jpg", "picture.png",
                                                 "picture.tif"}));
}
