// The formats the imaging library is left with: exactly the allowed table,
// and files of every other format refused without a program started, a
// referenced file read or anything written to the temporary folder.
#include "workspace/core/PictureFormats.h"

#include "../support/Deadline.h"
#include "../support/HostileFiles.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace workspace;
using testing_support::HostileFile;
using testing_support::WriteText;

namespace {

// A fresh folder with the library's temporary files redirected into its
// "tmp" (empty at the start), a picture and a FIFO for references.
class PictureFormatFiles : public ::testing::Test {
protected:
    // Each test gets its own folder, named by process id and test name, so tests and test
    // processes never share files.
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() /
               ("tessarine_formats_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is cleared first, in case an earlier run with the same pid and test name left
        // files, so "tmp" starts empty as TemporaryFolderEmpty expects.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "tmp");
        // The earlier MAGICK_TMPDIR is remembered so TearDown can restore it, or unset it when
        // there was none.
        const char* old_tmp = std::getenv("MAGICK_TMPDIR");
        had_tmp = old_tmp != nullptr;
        if (had_tmp) saved_tmp = old_tmp;
        ::setenv("MAGICK_TMPDIR", (root / "tmp").c_str(), 1);
        picture = (root / "picture.png").string();
        // The picture is a 20 by 10 red PNG, which is why the last read expects 20 columns.
        Magick::Image(Magick::Geometry(20, 10), Magick::Color("red")).write(picture);
        fifo = (root / "fifo").string();
        // The hostile files name this FIFO as a reference, and a coder that opened it would block
        // with no writer.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    void TearDown() override
    {
        if (had_tmp) ::setenv("MAGICK_TMPDIR", saved_tmp.c_str(), 1);
        else ::unsetenv("MAGICK_TMPDIR");
        std::filesystem::remove_all(root);
    }
    // This is true only while no coder has left any file in the redirected temporary folder.
    bool TemporaryFolderEmpty() const { return std::filesystem::is_empty(root / "tmp"); }
    // It writes a hostile file's content under its own name in root and returns the full path the
    // checks use.
    std::string Write(const HostileFile& file) const
    {
        const std::filesystem::path path = root / file.name;
        WriteText(path, file.content);
        return path.string();
    }

    std::filesystem::path root;
    std::string picture;
    std::string fifo;
    bool had_tmp = false;
    std::string saved_tmp;
};

} // namespace

TEST(PictureFormats, TheLibraryKeepsExactlyTheAllowedCoders)
{
    // The test programs start the library as the program does.
    const std::vector<std::string> registered = RegisteredFormats();
    std::set<std::string> allowed;
    // insert(...).second is false on a repeat, so each name in the allowed table must appear only
    // once.
    for (const AllowedFormat& format : AllowedFormats()) EXPECT_TRUE(allowed.insert(std::string(format.name)).second) << format.name;
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()), allowed);
    // The set comparison hides repeats in the registered list, so comparing sizes catches a format
    // registered twice.
    EXPECT_EQ(registered.size(), allowed.size());
    for (const char* removed : {"PS", "EPS", "PDF", "SVG", "MVG", "MSL", "TXT", "TEXT", "HTTP", "FTP", "FILE", "URL",
                                "LABEL", "CAPTION", "VID", "MPC", "X", "CR2", "HTML", "MPEG", "MIFF"})
        EXPECT_FALSE(FormatAllowed(removed)) << removed;
    // Lower case "png" is accepted, so FormatAllowed does not need upper case names.
    EXPECT_TRUE(FormatAllowed("png"));
}

TEST_F(PictureFormatFiles, FilesOfRemovedFormatsAreNamedBeforeTheLibrarySeesThem)
{
    for (const HostileFile& file : testing_support::HostileFiles(picture, fifo)) {
        const std::string path = Write(file);
        const std::string problem = RefusedFormatProblem(path);
        // The check uses find, not equality, because only the "(FORMAT) is not a format..." part
        // is fixed and the description before it differs per format.
        EXPECT_NE(problem.find("(" + file.format + ") is not a format this program opens (" + path + ")"),
                  std::string::npos)
            << file.name << ": " << problem;
    }
    // A .gif name with PostScript content is refused as PS, which shows the content decides over
    // the extension.
    EXPECT_EQ(RefusedFormatProblem(Write({"loop.gif", "", "%!PS-Adobe-3.0\n{ } loop\n"})),
              "Adobe PostScript (PS) is not a format this program opens (" + (root / "loop.gif").string() + ")");

    // What the content shows decides over the name; without a recognisable
    // content an allowed extension, or none, is left to the library.
    std::filesystem::copy_file(picture, root / "picture.txt");
    // The library writes this AVS file itself, so its content is ordinary picture data in that
    // format.
    Magick::Image(Magick::Geometry(4, 4), Magick::Color("blue")).write((root / "plain.avs").string());
    for (const std::filesystem::path& path : {std::filesystem::path(picture), root / "picture.txt", root / "plain.avs"})
        EXPECT_EQ(RefusedFormatProblem(path.string()), "") << path;
    WriteText(root / "unknown", "not a picture");
    WriteText(root / "unknown.bmp", "push graphic-context\n");
    // Content that nothing recognises yields an empty problem here, leaving the outcome to the
    // library.
    EXPECT_EQ(RefusedFormatProblem((root / "unknown").string()), "");
    EXPECT_EQ(RefusedFormatProblem((root / "unknown.bmp").string()), "");
    // A path that does not exist has no content to inspect, so no refusal is reported.
    EXPECT_EQ(RefusedFormatProblem((root / "missing.ps").string()), "");
}

TEST_F(PictureFormatFiles, TheLibraryRefusesThemUnderAnyNameStartingNothingAndWritingNothing)
{
    // The trap is laid under root/trap, and Started() returns an empty string while no program was
    // started.
    const testing_support::ProgramTrap trap(root / "trap");
    // A coder that followed the FIFO or looped in the interpreter would never return.
    const testing_support::Deadline deadline(std::chrono::seconds(60), "reading a file of a removed format");
    std::vector<std::string> names;
    for (const HostileFile& file : testing_support::HostileFiles(picture, fifo)) names.push_back(Write(file));
    // Coders named in front of a file name, and addresses.
    for (const char* prefix : {"ps:", "eps:", "pdf:", "svg:", "mvg:", "msl:", "txt:", "text:", "label:", "caption:",
                               "vid:", "mpc:", "x:", "cr2:", "url:"})
        names.push_back(prefix + picture);
    // The addresses are loopback ones, so even a fetch would not leave the machine, and the
    // expected throw must come from refusal.
    names.push_back("http://127.0.0.1:9/picture.png");
    names.push_back("ftp://127.0.0.1:9/picture.png");
    names.push_back("file://" + picture);
    for (const std::string& name : names) {
        Magick::Image header;
        // Both the header-only ping and the full read go through the coder, so each one must
        // throw.
        EXPECT_THROW(header.ping(name), Magick::Exception) << name;
        Magick::Image read;
        EXPECT_THROW(read.read(name), Magick::Exception) << name;
        // The trap and the temporary folder are checked after every name, so a failure reports the
        // name that caused it.
        EXPECT_EQ(trap.Started(), "") << name;
        EXPECT_TRUE(TemporaryFolderEmpty()) << name;
    }
    // The picture the references name opens as itself.
    Magick::Image plain;
    // The referenced picture still reads, so the refusals above come from the formats, not from an
    // unreadable file.
    EXPECT_NO_THROW(plain.read(picture));
    EXPECT_EQ(plain.columns(), 20u);
}

TEST(PictureFormats, NoCoderMayStartAProgramOrFetchAnAddress)
{
    MagickLib::ExceptionInfo exception;
    // This initialises the exception record that MagickConfirmAccess may fill, and it is freed at
    // the end.
    MagickLib::GetExceptionInfo(&exception);
    using Mode = MagickLib::ConfirmAccessMode;
    struct Case { Mode mode; const char* path; bool allowed; };
    // Starting a program and the three URL fetches must be refused, while reading and writing a
    // plain file must pass.
    for (const Case& c : {Case{MagickLib::FileExecuteConfirmAccessMode, "gs", false},
                          Case{MagickLib::URLGetHTTPConfirmAccessMode, "http://127.0.0.1:9/x.png", false},
                          Case{MagickLib::URLGetFTPConfirmAccessMode, "ftp://127.0.0.1:9/x.png", false},
                          Case{MagickLib::URLGetFileConfirmAccessMode, "file:///etc/passwd", false},
                          Case{MagickLib::FileReadConfirmAccessMode, "picture.png", true},
                          Case{MagickLib::FileWriteConfirmAccessMode, "picture.png", true}})
        EXPECT_EQ(MagickLib::MagickConfirmAccess(c.mode, c.path, &exception) == MagickPass, c.allowed) << c.path;
    MagickLib::DestroyExceptionInfo(&exception);
}
