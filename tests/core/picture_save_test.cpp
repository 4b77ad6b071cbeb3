// Saving into a new file renamed over the target: a failure at any point
// leaves the target byte for byte as it was and no other file behind; what is
// not a regular file, or may not be written, is refused before any write.
#include "workspace/core/PictureSave.h"

#include "../support/AsOrdinaryUser.h"
#include "../support/RandomPicture.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    // Every target lies in the test's own folder: should the refusal break,
    // the test fails on what it finds there, and no system file is harmed.
    const std::string fifo = Path("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader, so that a write into the FIFO would not block but arrive.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::filesystem::create_directories(folder / "folder.png");
    const std::string missing = Path("no/such/folder/picture.png");
    struct Case { std::string path; std::string reason; };
    std::vector<Case> cases{{fifo, "Not a regular file (" + fifo + ")"},
                            {Path("folder.png"), "Not a regular file (" + Path("folder.png") + ")"},
                            {missing, "No such file or directory (" + missing + ")"}};
    std::vector<std::string> names{"folder.png", "pipe.png"};
    // A character device of its own (the null device's numbers): only root may make one.
    const std::string device = Path("device.png");
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        cases.push_back({device, "Not a regular file (" + device + ")"});
        names.insert(names.begin(), "device.png");
    } else {
        RecordProperty("skipped_case", "a character device: making one needs root");
    }
    for (const Case& c : cases) {
        bool asked = false;
        EXPECT_EQ(ReplaceFile(c.path, [&](std::FILE* file) { asked = true; return WriteText(file, "picture"); }), c.reason);
        EXPECT_FALSE(asked) << c.path;
        Magick::Image picture = testing_support::RandomBytesPicture(8, 8, 3);
        EXPECT_EQ(SavePictureFile(picture, c.path), c.reason);
    }
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0); // nothing came through the FIFO
    ::close(reader);
    EXPECT_EQ(Names(), names);
    struct stat node {};
    if (names.size() == 3) {
        EXPECT_TRUE(::lstat(device.c_str(), &node) == 0 && S_ISCHR(node.st_mode));
    }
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
    // A made picture has no format of its own: a name without an extension
    // fails as the library's own write fails, leaving nothing.
    for (const char* name : {"picture"}) {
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

namespace {

// What `steps` returned in a forked child (0 when every step held), or
// -100 - the signal that ended it (the hang guard's SIGALRM among them).
template <typename Steps>
int RunInChild(Steps steps)
{
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::alarm(30);
        ::_exit(steps());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
}

bool IsHiddenFileOf(const std::string& name, const std::string& target)
{
    return std::regex_match(name, std::regex("\\." + std::regex_replace(target, std::regex("\\."), "\\.") +
                                             "\\.[A-Za-z0-9]{6}"));
}

// What the new file of a save of `target` in `folder` is while it is being
// written: the one hidden file named after the target there (all zero when
// there is none, or more than one).
struct stat NewFileWhileWritten(const std::filesystem::path& folder, const std::string& target)
{
    struct stat info {};
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!IsHiddenFileOf(entry.path().filename(), target)) continue;
        if (++found == 1 && ::stat(entry.path().c_str(), &info) != 0) info = {};
    }
    if (found != 1) info = {};
    return info;
}

} // namespace

TEST_F(SaveFolder, TheNewFileIsNamedAfterItsTargetAndGivesNoMoreThanTheOriginalFromItsFirstByte)
{
    // As root the original's group is kept, so its permissions hold from the
    // first byte; the saver's umask takes nothing from them.
    const mode_t saved_mask = ::umask(077);
    const gid_t other_group = 4242;
    for (const mode_t mode : {0600, 0640, 0620, 0604, 0664, 0666}) {
        const std::string name = "figure.png";
        WriteAll(Path("figure.png"), "old");
        ASSERT_EQ(::chmod(Path("figure.png").c_str(), mode), 0);
        const bool own_group = ::geteuid() == 0 && ::chown(Path("figure.png").c_str(), 0, other_group) == 0;
        struct stat seen {};
        std::vector<std::string> names_seen;
        EXPECT_EQ(ReplaceFile(Path("figure.png"),
                              [&](std::FILE* file) {
                                  seen = NewFileWhileWritten(folder, "figure.png");
                                  names_seen = Names();
                                  return WriteText(file, "new content");
                              }),
                  "");
        SCOPED_TRACE(mode);
        EXPECT_EQ(seen.st_mode & ~mode & 07777, 0u) << std::oct << (seen.st_mode & 07777);
        if (own_group) {
            EXPECT_EQ(seen.st_mode & 07777, mode);
            EXPECT_EQ(seen.st_gid, other_group);
        }
        ASSERT_EQ(names_seen.size(), 2u);
        EXPECT_EQ(names_seen[1], "figure.png");
        EXPECT_TRUE(IsHiddenFileOf(names_seen[0], "figure.png")) << names_seen[0];
        struct stat after {};
        ASSERT_EQ(::stat(Path("figure.png").c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(Names(), std::vector<std::string>{"figure.png"});
    }
    ::umask(saved_mask);
    if (::geteuid() != 0) RecordProperty("skipped_case", "the original's group kept: needs root");
}

TEST(SaveAsOrdinaryUser, WhereTheGroupCannotBeKeptTheNewGroupGetsNoMoreThanEveryone)
{
    // `nobody` saves its own file whose group it is no member of: the new
    // file has nobody's group, which gets only what the original gave both
    // its group and everyone.
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another group needs root to make";
    char made[] = "/tmp/tessarine_save_group_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::filesystem::path folder = made;
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    struct Case { mode_t original; mode_t saved; };
    const Case cases[] = {{0640, 0600}, {0660, 0600}, {0664, 0644}, {0646, 0646}, {0604, 0604}};
    const std::string path = (folder / "figure.png").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.original);
        WriteAll(path, "old");
        ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, 0), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.original), 0);
        const auto steps = [&] {
            ::umask(0);
            struct stat seen {};
            const std::string reason = ReplaceFile(path, [&](std::FILE* file) {
                seen = NewFileWhileWritten(folder, "figure.png");
                return WriteText(file, "new content");
            });
            if (reason != "") return 1;
            if ((seen.st_mode & 07777) != c.saved || seen.st_gid != nobody->pw_gid) return 2;
            struct stat after {};
            if (::stat(path.c_str(), &after) != 0 || (after.st_mode & 07777) != c.saved || after.st_gid != nobody->pw_gid)
                return 3;
            return ReadAll(path) == "new content" ? 0 : 4;
        };
        EXPECT_EQ(testing_support::RunAsOrdinaryUser(steps, 30), 0);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 0);
    std::filesystem::remove_all(folder);
}

TEST_F(SaveFolder, ANameWhoseExtensionNamesNoFormatWrittenIsRefusedBeforeAnythingIsWritten)
{
    const Magick::Image made = testing_support::RandomBytesPicture(12, 8, 5);
    Magick::Image opened_png;
    {
        Magick::Image first = made;
        ASSERT_EQ(SavePictureFile(first, Path("own.png")), "");
        opened_png.read(Path("own.png"));
        std::filesystem::remove(Path("own.png"));
    }
    struct Case { const char* name; std::string described; };
    const Case refused[] = {
        {"figure.pdf", "Portable Document Format (PDF)"}, {"figure.ps", "Adobe PostScript (PS)"},
        {"figure.svg", "Scalable Vector Graphics (SVG)"}, {"notes.txt", "ASCII Text (TXT)"},
        {"drawing.mvg", "Magick Vector Graphics (MVG)"},  {"script.msl", "Magick Scripting Language (MSL)"},
        {"colour.xc", "Constant image uniform color (XC)"}, {"points.xyz", "XYZ"},
        {"FIGURE.PDF", "Portable Document Format (PDF)"}, {"Figure.Svg", "Scalable Vector Graphics (SVG)"},
        {"icon.ico", "Microsoft Icon (ICO)"},             {"out.png[0]", "PNG[0]"},
        {"picture.unknown", "UNKNOWN"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        for (Magick::Image picture : {made, opened_png}) {
            const std::string format = picture.magick();
            EXPECT_EQ(SavePictureFile(picture, Path(c.name)),
                      c.described + " is not a format this program writes (" + Path(c.name) + ")");
            EXPECT_EQ(picture.magick(), format);
        }
        EXPECT_TRUE(Names().empty());
    }
    // An existing file under such a name stays as it was.
    WriteAll(Path("figure.pdf"), "%PDF-1.4 kept");
    Magick::Image picture = opened_png;
    EXPECT_NE(SavePictureFile(picture, Path("figure.pdf")), "");
    EXPECT_EQ(ReadAll(Path("figure.pdf")), "%PDF-1.4 kept");
    std::filesystem::remove(Path("figure.pdf"));

    // Upper case and a library's own suffix syntax in a name without an
    // extension are written, as the name says or in the picture's own format.
    struct Written { const char* name; const char* format; const Magick::Image* from; };
    const Written written[] = {{"FIGURE.PNG", "PNG", &made}, {"photo.JPG", "JPEG", &made}, {"scan.Tif", "TIFF", &made},
                               {"map.BMP", "BMP", &made},    {"out[0]", "PNG", &opened_png}, {"plain", "PNG", &opened_png}};
    std::vector<std::string> names;
    for (const Written& w : written) {
        SCOPED_TRACE(w.name);
        Magick::Image picture = *w.from;
        EXPECT_EQ(SavePictureFile(picture, Path(w.name)), "");
        EXPECT_EQ(Magick::Image(Path(w.name)).magick(), w.format);
        names.push_back(w.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(), names);
}

TEST_F(SaveFolder, AFinalFlushThatCannotWriteTheBufferedBytesFailsTheSave)
{
    // Everything the writer gives fits in the stream's buffer, and only the
    // flush meets the file-size limit (in a child: the limit is the whole
    // process's). The library's writer never sees a failure.
    const std::string original = "the original picture file\n";
    WriteAll(Path("picture.png"), original);
    const std::string path = Path("picture.png");
    const auto steps = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        bool clean_writes = false;
        std::vector<char> buffer(1 << 16);
        const std::string reason = ReplaceFile(path, [&](std::FILE* file) {
            std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
            const std::string failure = WriteText(file, std::string(20000, 'p'));
            clean_writes = failure.empty() && !std::ferror(file);
            return failure;
        });
        if (!clean_writes) return 11;
        if (reason != "File too large (" + path + ")") return 1;
        if (ReadAll(path) != original) return 2;
        if (Names() != std::vector<std::string>{"picture.png"}) return 3;
        return 0;
    };
    EXPECT_EQ(RunInChild(steps), 0);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.png"});
}

TEST_F(SaveFolder, AFileSizeLimitFailsTheSaveAndTheProgramGoesOn)
{
    // As the program starts the library: no handler of its own ends the
    // process on a signal, and the file-size signal is ignored. (The
    // library would also take SIGFPE, SIGBUS and SIGSEGV, which the
    // sanitizers of a checking build take for themselves.)
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGXCPU, SIGXFSZ}) {
        struct sigaction action {};
        ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
        EXPECT_TRUE(action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) << ::strsignal(signal);
    }
    struct sigaction file_size {};
    ::sigaction(SIGXFSZ, nullptr, &file_size);
    EXPECT_EQ(file_size.sa_handler, SIG_IGN);

    // A save past the limit (in a child, which keeps the signals as they are).
    Magick::Image small = testing_support::RandomBytesPicture(20, 20, 9);
    ASSERT_EQ(SavePictureFile(small, Path("picture.bmp")), "");
    const std::string original = ReadAll(Path("picture.bmp"));
    const std::string path = Path("picture.bmp");
    const auto steps = [&] {
        const rlimit limit{16 * 1024, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        Magick::Image large = testing_support::RandomBytesPicture(300, 300, 9);
        const std::string reason = SavePictureFile(large, path);
        // The system's reason, as on the in-place path.
        if (reason != "File too large (" + path + ")") return 1;
        if (ReadAll(path) != original) return 2;
        if (Names() != std::vector<std::string>{"picture.bmp"}) return 3;
        // The process goes on, and saves what fits.
        return SavePictureFile(small, Path("small.bmp")).empty() ? 0 : 4;
    };
    EXPECT_EQ(RunInChild(steps), 0);
    EXPECT_EQ(ReadAll(path), original);
}

namespace {

// Folders of a test that saves as an ordinary user: as `nobody` when it
// runs as root (which makes the other user's files and the small
// filesystem), else as itself. Under /tmp, which everyone may enter.
class InPlaceFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char made[] = "/tmp/tessarine_save_in_place_XXXXXX";
        ASSERT_NE(::mkdtemp(made), nullptr);
        folder = made;
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }

    static bool AsRoot() { return ::geteuid() == 0; }

    // The steps as an ordinary user, in a child either way (their limits
    // stay there).
    template <typename Steps>
    static int AsOrdinaryUser(Steps steps)
    {
        return AsRoot() ? testing_support::RunAsOrdinaryUser(steps, 30) : RunInChild(steps);
    }
    void TearDown() override
    {
        if (mounted) ::umount2(mounted_at.c_str(), MNT_DETACH);
        if (folder.empty()) return;
        // Folders that take no new file let no file go either.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_directory()) ::chmod(entry.path().c_str(), 0755);
        std::filesystem::remove_all(folder);
    }

    // A folder of that mode holding "figure.png", a file of mode 0666 with
    // `bytes` (root's when the test runs as root).
    std::string FileIn(const char* sub, mode_t folder_mode, const std::string& bytes)
    {
        const std::filesystem::path in = folder / sub;
        std::filesystem::create_directories(in);
        const std::string path = (in / "figure.png").string();
        WriteAll(path, bytes);
        ::chmod(path.c_str(), 0666);
        ::chmod(in.c_str(), folder_mode);
        return path;
    }

    static std::vector<std::string> NamesIn(const std::filesystem::path& in)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(in)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path folder;
    bool mounted = false;
    std::string mounted_at;
};

} // namespace

TEST_F(InPlaceFolder, AWritableFileInAFolderThatTakesNoNewFileIsSavedInPlace)
{
    const std::string original = "the original, longer than the picture that replaces it" + std::string(20000, 'o');
    struct Case { const char* folder; mode_t mode; };
    std::vector<Case> cases{{"read-only", 0555}};
    if (AsRoot()) cases.push_back({"sticky", 01777});
    else RecordProperty("skipped_case", "another user's file in a sticky folder: needs root to make");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string path = FileIn(c.folder, c.mode, original);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const auto steps = [&] {
            // Any content, gathered in memory and written over the file...
            const std::string text = "written in place";
            if (ReplaceFile(path, [&](std::FILE* file) { return WriteText(file, text); }) != "") return 3;
            if (ReadAll(path) != text) return 4;
            // ...and a picture, encoded in memory first.
            Magick::Image picture = testing_support::RandomBytesPicture(30, 20, 4);
            if (SavePictureFile(picture, path) != "") return 1;
            if (picture.magick() != "PNG") return 2;
            return 0;
        };
        EXPECT_EQ(AsOrdinaryUser(steps), 0);
        // The same file, owner and mode, now holding the new picture alone.
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        const Magick::Image back(path);
        EXPECT_EQ(back.magick(), "PNG");
        EXPECT_EQ(back.columns(), 30u);
        EXPECT_LT(after.st_size, static_cast<off_t>(original.size()));
        EXPECT_EQ(NamesIn(folder / c.folder), std::vector<std::string>{"figure.png"});
    }
}

TEST_F(InPlaceFolder, NoRoomOnThatPathLeavesTheOriginalByteForByte)
{
    // A small filesystem of its own, nearly full, in a folder that takes no
    // new file; and a file-size limit below the new picture's size.
    const std::string original = "the original picture" + std::string(12000, 'o');
    const std::string limited = FileIn("limited", 0555, original);
    struct Case { std::string path; rlim_t limit; std::string reason; };
    std::vector<Case> cases{{limited, 100 * 1024, "File too large (" + limited + ")"}};
    mounted_at = (folder / "small").string();
    std::filesystem::create_directories(mounted_at);
    mounted = AsRoot() &&
              ::mount("tessarine-test", mounted_at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k,mode=0755") == 0;
    if (mounted) {
        const std::string full = (std::filesystem::path(mounted_at) / "figure.png").string();
        WriteAll(full, original);
        ::chmod(full.c_str(), 0666);
        {
            // The rest of the room taken by a file of root's.
            std::ofstream filler(std::filesystem::path(mounted_at) / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            for (int i = 0; i < 64 && filler; ++i) filler << block << std::flush;
        }
        ::chmod(mounted_at.c_str(), 0555);
        cases.push_back({full, RLIM_INFINITY, "No space left on device (" + full + ")"});
    } else {
        RecordProperty("skipped_case", std::string("a full filesystem: no tmpfs can be mounted here: ") +
                                           (AsRoot() ? std::strerror(errno) : "needs root"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto steps = [&] {
            const rlimit limit{c.limit, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            // Some 270 KB even as PNG: random pixels do not compress.
            Magick::Image picture = testing_support::RandomBytesPicture(300, 300, 8);
            const std::string reason = SavePictureFile(picture, c.path);
            return reason == c.reason ? 0 : 1;
        };
        EXPECT_EQ(AsOrdinaryUser(steps), 0);
        EXPECT_EQ(ReadAll(c.path), original);
    }
    if (mounted) {
        EXPECT_EQ(NamesIn(mounted_at), (std::vector<std::string>{"figure.png", "filler"}));
    }
    EXPECT_EQ(NamesIn(folder / "limited"), std::vector<std::string>{"figure.png"});
}

namespace {

// Whether the leak checker, where the build has one, finds a block that
// nothing points to any more. A save that fails in a child ends it with
// _exit, which the checker never sees, so the child asks it.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
bool LeakedBlocks() { return __lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0; }

// A test folder with room for a small filesystem of its own, mounted by a
// test that runs as root and taken down again before the folder goes.
class SmallDiskFolder : public SaveFolder {
protected:
    // A tmpfs of `size` mounted at the folder's "small"; its path, or empty
    // (and `why` says why) when none can be mounted here.
    std::string Mount(const char* size, std::string& why)
    {
        if (::geteuid() != 0) {
            why = "a full filesystem: mounting one needs root";
            return {};
        }
        const std::filesystem::path at = folder / "small";
        std::filesystem::create_directories(at);
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tessarine-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why = std::string("a full filesystem: no tmpfs can be mounted here: ") + std::strerror(errno);
            std::filesystem::remove(at);
            return {};
        }
        mounted = at.string();
        return mounted;
    }
    void TearDown() override
    {
        if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
        SaveFolder::TearDown();
    }

    std::string mounted;
};

} // namespace

TEST_F(SmallDiskFolder, NoRoomOnTheReplacePathGivesTheSystemsReasonAndLeavesTheOriginal)
{
    // The new file beside the target meets a file-size limit, or fills a
    // small filesystem: the save names the system's reason, as the in-place
    // path does, not the library's complaint of a short write; the target
    // stays as it was and the new file goes. In a child: the limit is the
    // whole process's.
    const std::string original = "the original picture" + std::string(12000, 'o');
    struct Case { const char* what; std::string folder; rlim_t limit; const char* name; const char* reason; };
    std::vector<Case> cases{
        {"file-size limit, PNG", folder.string(), 100 * 1024, "figure.png", "File too large"},
        {"file-size limit, BMP", folder.string(), 100 * 1024, "figure.bmp", "File too large"},
        {"file-size limit, TIFF", folder.string(), 100 * 1024, "figure.tif", "File too large"},
    };
    std::string why;
    const std::string small = Mount("128k", why);
    if (!small.empty()) {
        cases.push_back({"full filesystem, PNG", small, RLIM_INFINITY, "figure.png", "No space left on device"});
        cases.push_back({"full filesystem, JPEG", small, RLIM_INFINITY, "figure.jpg", "No space left on device"});
    } else {
        RecordProperty("skipped_case", why);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (std::filesystem::path(c.folder) / c.name).string();
        WriteAll(path, original);
        const auto steps = [&] {
            const rlimit limit{c.limit, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            // Some 800 KB even as PNG or JPEG: random pixels do not compress.
            Magick::Image picture = testing_support::RandomBytesPicture(520, 520, 8);
            const std::string reason = SavePictureFile(picture, path);
            if (reason != std::string(c.reason) + " (" + path + ")") {
                std::fprintf(stderr, "reason: %s\n", reason.c_str());
                return 1;
            }
            return LeakedBlocks() ? 2 : 0;
        };
        EXPECT_EQ(RunInChild(steps), 0);
        EXPECT_EQ(ReadAll(path), original);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(c.folder)) left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        if (c.folder == folder.string()) {
            std::vector<std::string> expected{c.name};
            if (!small.empty()) expected.push_back("small");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(left, expected);
        } else {
            EXPECT_EQ(left, std::vector<std::string>{c.name});
        }
        std::filesystem::remove(path);
    }
}

TEST_F(SaveFolder, ASyncOrCloseThatFailsLeavesTheOriginalAndNoNewFile)
{
    // The new file takes the place of the old one only once the disk has it
    // all: should the disk refuse the flush or the close, the old file stays
    // byte for byte and the save says why.
    Magick::Image first = testing_support::RandomBytesPicture(40, 30, 2);
    ASSERT_EQ(SavePictureFile(first, Path("figure.png")), "");
    const std::string original = ReadAll(Path("figure.png"));
    for (const workspace::SaveStep failing : {workspace::SaveStep::Sync, workspace::SaveStep::Close}) {
        SCOPED_TRACE(failing == workspace::SaveStep::Sync ? "sync" : "close");
        bool reached = false;
        Magick::Image picture = testing_support::RandomBytesPicture(50, 20, 3);
        const std::string reason = SavePictureFile(picture, Path("figure.png"), [&](workspace::SaveStep step) {
            if (step != failing) return 0;
            reached = true;
            return EIO;
        });
        EXPECT_TRUE(reached);
        EXPECT_EQ(reason, "Input/output error (" + Path("figure.png") + ")");
        EXPECT_TRUE(ReadAll(Path("figure.png")) == original) << "the target changed";
        EXPECT_EQ(Names(), std::vector<std::string>{"figure.png"});
    }
    // With nothing refused the same save goes through.
    Magick::Image picture = testing_support::RandomBytesPicture(50, 20, 3);
    EXPECT_EQ(SavePictureFile(picture, Path("figure.png"), [](workspace::SaveStep) { return 0; }), "");
    EXPECT_EQ(Magick::Image(Path("figure.png")).columns(), 50u);
    EXPECT_EQ(Names(), std::vector<std::string>{"figure.png"});
}

TEST(SaveAnotherUsersFile, OwnerGroupAndModeStayWhereTheSaverMayKeepThemAndSetIdBitsOnlyWithBoth)
{
    // Root saving another user's file hands it back to that user; so does
    // an owner saving its own. Where the saver cannot give the new file the
    // old owner and group, it gets no set-user-id or set-group-id bit: no
    // program of another user's ids with the saver's bytes, and none of the
    // saver's ids that the saver did not make so.
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root to make";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t user = nobody->pw_uid;
    const gid_t users_group = nobody->pw_gid;
    const uid_t stranger = 4242; // a user and a group that nobody is in
    const gid_t strangers_group = 4243;
    // A folder the ordinary user may write, so that every save here takes
    // the replace path (root's files among them).
    char made[] = "/tmp/tessarine_save_owner_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::filesystem::path folder = made;
    ASSERT_EQ(::chown(folder.c_str(), user, users_group), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    enum class Saver { Root, User };
    struct Ids { uid_t owner; gid_t group; mode_t mode; };
    struct Case { const char* what; Saver saver; Ids original; Ids saved; };
    const Case cases[] = {
        {"root, the user's picture", Saver::Root, {user, users_group, 0644}, {user, users_group, 0644}},
        {"root, the user's set-id program", Saver::Root, {user, users_group, 06755}, {user, users_group, 06755}},
        {"root, a stranger's set-user-id file", Saver::Root, {stranger, strangers_group, 04750}, {stranger, strangers_group, 04750}},
        {"root, its own set-id file", Saver::Root, {0, 0, 06755}, {0, 0, 06755}},
        {"the owner, its set-id file", Saver::User, {user, users_group, 06755}, {user, users_group, 06755}},
        // The owner outside the file's group: the group and the set-id bits go.
        {"the owner, not in the group", Saver::User, {user, 0, 06775}, {user, users_group, 0755}},
        // Another user's world-writable file: the owner goes, and the bits.
        {"not the owner, in the group", Saver::User, {stranger, users_group, 06666}, {user, users_group, 0666}},
        {"not the owner nor in the group", Saver::User, {0, 0, 06766}, {user, users_group, 0766}},
        {"not the owner, a stranger's", Saver::User, {stranger, strangers_group, 02777}, {user, users_group, 0777}},
    };
    const std::string path = (folder / "figure.png").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, "old");
        // The mode after the owner: a change of owner takes the set-id bits.
        ASSERT_EQ(::chown(path.c_str(), c.original.owner, c.original.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.original.mode), 0);
        const auto steps = [&] {
            ::umask(022);
            struct stat seen {};
            const std::string reason = ReplaceFile(path, [&](std::FILE* file) {
                seen = NewFileWhileWritten(folder, "figure.png");
                return WriteText(file, "new content");
            });
            if (reason != "") return 1;
            // Owner, group and permissions hold from the first byte; the
            // set-id bits come last, as a write would take them.
            if (seen.st_uid != c.saved.owner || seen.st_gid != c.saved.group) return 2;
            if ((seen.st_mode & 07777) != (c.saved.mode & 0777)) return 3;
            return ReadAll(path) == "new content" ? 0 : 4;
        };
        EXPECT_EQ(c.saver == Saver::Root ? steps() : testing_support::RunAsOrdinaryUser(steps, 30), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.saved.owner);
        EXPECT_EQ(after.st_gid, c.saved.group);
        EXPECT_EQ(after.st_mode & 07777, c.saved.mode) << std::oct << (after.st_mode & 07777);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
}
