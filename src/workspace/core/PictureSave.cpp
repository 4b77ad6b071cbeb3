#include "workspace/core/PictureSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

namespace workspace {
namespace {

std::string Reason(int error, const std::string& path) { return std::string(std::strerror(error)) + " (" + path + ")"; }

std::string FolderOf(const std::string& file)
{
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// The file a save replaces: a link is followed to the file it names.
std::string ResolvedTarget(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return path;
    return resolved;
}

// A new, empty file in `folder` under a name of its own, created with the
// permissions a new file gets; -1 with errno set when none can be made.
int CreateNewFile(const std::string& folder, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<unsigned>(::getpid()) ^ counter.fetch_add(1));
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/.tessarine-save-";
        for (int i = 0; i < 10; ++i) name += kDigits[random() % (sizeof kDigits - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolder(const std::string& folder)
{
    // The rename itself reaches the disk; a failure here leaves the new file
    // in place, so it is no failure of the save.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write)
{
    const std::string target = ResolvedTarget(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return Reason(errno, path);
    // A FIFO would take the picture and lose it (or block), a device or a
    // folder is no picture file: refused before anything is written.
    if (exists && !S_ISREG(existing.st_mode)) return "Not a regular file (" + path + ")";
    // A file the user may not write is not replaced either.
    if (exists && ::access(target.c_str(), W_OK) != 0) return Reason(errno, path);

    const std::string folder = FolderOf(target);
    std::string written;
    const int fd = CreateNewFile(folder, written);
    if (fd < 0) return Reason(errno, path);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(written.c_str());
        return Reason(error, path);
    }
    std::string reason;
    try {
        reason = write(file);
    } catch (...) {
        std::fclose(file);
        ::unlink(written.c_str());
        throw;
    }
    // What the writer left in the stream's buffer, and the disk's own answer.
    if (reason.empty() && (std::fflush(file) != 0 || std::ferror(file))) reason = Reason(errno ? errno : EIO, path);
    if (reason.empty() && exists && ::fchmod(fd, existing.st_mode & 07777) != 0) reason = Reason(errno, path);
    if (reason.empty() && ::fsync(fd) != 0) reason = Reason(errno, path);
    if (std::fclose(file) != 0 && reason.empty()) reason = Reason(errno, path);
    if (reason.empty() && ::rename(written.c_str(), target.c_str()) != 0) reason = Reason(errno, path);
    if (!reason.empty()) {
        ::unlink(written.c_str());
        return reason;
    }
    SyncFolder(folder);
    return {};
}

std::string SavePictureFile(Magick::Image& picture, const std::string& path)
{
    std::string format;
    const std::string reason = ReplaceFile(path, [&](std::FILE* file) -> std::string {
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        // A handle of its own on the same pixels: the library names the
        // format and the file in it while it writes.
        MagickLib::Image* copy = MagickLib::CloneImage(picture.constImage(), 0, 0, 1, &exception);
        if (!copy) {
            try {
                Magick::throwException(exception, picture.quiet());
            } catch (const Magick::Exception& e) {
                MagickLib::DestroyExceptionInfo(&exception);
                return e.what();
            }
            MagickLib::DestroyExceptionInfo(&exception);
            throw std::bad_alloc();
        }
        MagickLib::DestroyExceptionInfo(&exception);
        MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(picture.constImageInfo());
        // The format comes from the target's name, as the library always
        // chose it; the bytes go into the new file.
        std::strncpy(info->filename, path.c_str(), MaxTextExtent - 1);
        info->filename[MaxTextExtent - 1] = '\0';
        std::strncpy(copy->filename, path.c_str(), MaxTextExtent - 1);
        copy->filename[MaxTextExtent - 1] = '\0';
        info->file = file;
        MagickLib::WriteImage(info, copy);
        info->file = nullptr;
        MagickLib::DestroyImageInfo(info);
        std::string failure;
        try {
            // Warnings fail a save too, as they fail the library's own write.
            Magick::throwException(copy->exception, picture.quiet());
        } catch (const Magick::Exception& e) {
            failure = e.what();
        }
        format = copy->magick;
        MagickLib::DestroyImage(copy);
        return failure;
    });
    // Detaches the handle only; the pixels stay shared.
    if (reason.empty() && !format.empty() && format != picture.magick()) picture.magick(format);
    return reason;
}

} // namespace workspace
