#include "workspace/core/PictureSave.h"

#include "workspace/core/PictureFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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

std::string NameOf(const std::string& file)
{
    const std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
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

// Whether this process may do `mode` on `path`, by its effective ids (as the
// open and the rename will be judged); errno says why not.
bool MayAccess(const std::string& path, int mode) { return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

// What a save is about to write over, looked at before anything is written.
struct SaveTarget {
    std::string path;   // as given: every message names it
    std::string file;   // the file written, a link followed
    std::string folder; // the folder of `file`
    bool exists = false;
    struct stat info {};
    // The folder takes no new file, or would not let one replace this file.
    bool in_place = false;
};

std::string Examine(const std::string& path, SaveTarget& target)
{
    target.path = path;
    target.file = ResolvedTarget(path);
    target.folder = FolderOf(target.file);
    target.exists = ::stat(target.file.c_str(), &target.info) == 0;
    if (!target.exists && errno != ENOENT) return Reason(errno, path);
    if (!target.exists) return {};
    // A FIFO would take the picture and lose it (or block), a device or a
    // folder is no picture file: refused before anything is written.
    if (!S_ISREG(target.info.st_mode)) return "Not a regular file (" + path + ")";
    // A file the user may not write is not replaced either.
    if (!MayAccess(target.file, W_OK)) return Reason(errno, path);
    struct stat folder {};
    if (::stat(target.folder.c_str(), &folder) != 0) return Reason(errno, path);
    const bool takes_new_file = MayAccess(target.folder, W_OK | X_OK);
    // In a sticky folder only the owner of a file or of the folder (or root)
    // may rename another file over it.
    const uid_t user = ::geteuid();
    const bool keeps_file = (folder.st_mode & S_ISVTX) && user != 0 && target.info.st_uid != user &&
                            folder.st_uid != user;
    target.in_place = !takes_new_file || keeps_file;
    return {};
}

// Permissions that give nobody more than `original` gives, whatever group
// the file has: a group gets only what the original gives its own group and
// everyone alike.
mode_t CautiousMode(mode_t original)
{
    const mode_t others = original & 0007;
    return (original & 0700) | (original & 0070 & (others << 3)) | others;
}

// A new, empty file in the target's folder under a name that tells what it
// belongs to, created with `mode` (less the umask); -1 with errno set when
// none can be made.
int CreateNewFile(const SaveTarget& target, mode_t mode, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<unsigned>(::getpid()) ^ counter.fetch_add(1));
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // ".figure.png.XXXXXX", the target's name shortened to fit a file name.
    std::string stem = NameOf(target.file);
    if (stem.size() > NAME_MAX - 8) stem.resize(NAME_MAX - 8);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target.folder + "/." + stem + ".";
        for (int i = 0; i < 6; ++i) name += kDigits[random() % (sizeof kDigits - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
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

// Why the stream could not take everything written to it, or empty: the
// bytes still in its buffer are written now, and an earlier failed write
// counts as well.
std::string FlushProblem(std::FILE* file, const std::string& path)
{
    errno = 0;
    if (std::fflush(file) != 0) return Reason(errno ? errno : EIO, path);
    if (std::ferror(file)) return Reason(EIO, path);
    return {};
}

// The file a save puts on the disk, written, flushed and closed through here
// alone on either path: the first error the system gives is kept, and is the
// reason of a failed save whatever else went wrong after it.
class DiskFile {
public:
    DiskFile(int fd, const SaveSeam& seam) : fd_(fd), seam_(seam) {}
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    ~DiskFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Writes all `length` bytes at `offset`; false once the system refused one.
    bool Put(const char* bytes, std::size_t length, off_t offset)
    {
        for (std::size_t done = 0; done < length && error_ == 0;) {
            const ssize_t put = ::pwrite(fd_, bytes + done, length - done, offset + static_cast<off_t>(done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) Keep(put < 0 ? errno : EIO);
            else done += static_cast<std::size_t>(put);
        }
        return error_ == 0;
    }
    bool Sync()
    {
        if (error_ != 0) return false;
        if (const int injected = seam_ ? seam_(SaveStep::Sync) : 0) Keep(injected);
        else if (::fsync(fd_) != 0) Keep(errno);
        return error_ == 0;
    }
    // Closes the file whatever came before; false when anything failed.
    bool Close()
    {
        const int injected = seam_ ? seam_(SaveStep::Close) : 0;
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) Keep(errno);
        if (injected) Keep(injected);
        return error_ == 0;
    }

private:
    void Keep(int error)
    {
        if (error_ == 0) error_ = error;
    }

    int fd_;
    const SaveSeam& seam_;
    int error_ = 0;
};

// A stream onto a DiskFile for the writers of the replace path (the imaging
// library among them). It never shows them a failed write: after the first
// one it takes the rest and drops it, so that the library ends its encoding
// as on success and the reason stays the system's. The library's coders fail
// badly on a short write: the PNG coder leaks its row buffer, and the TIFF
// coder removes the file it was told to write, which is the target. The
// stream can seek and read back what it wrote, which some coders do.
class DiskStream {
public:
    explicit DiskStream(DiskFile& disk) : disk_(disk) {}

    // The stream, or null with errno set.
    std::FILE* Open()
    {
        const cookie_io_functions_t calls{&DiskStream::Read, &DiskStream::Write, &DiskStream::Seek, nullptr};
        return ::fopencookie(this, "w+b", calls);
    }

private:
    static ssize_t Write(void* self, const char* bytes, std::size_t length)
    {
        auto& stream = *static_cast<DiskStream*>(self);
        if (stream.disk_.error() == 0) stream.disk_.Put(bytes, length, stream.position_);
        stream.position_ += static_cast<off_t>(length);
        stream.end_ = std::max(stream.end_, stream.position_);
        return static_cast<ssize_t>(length);
    }
    static ssize_t Read(void* self, char* bytes, std::size_t length)
    {
        auto& stream = *static_cast<DiskStream*>(self);
        if (stream.disk_.error() != 0) return 0;
        ssize_t got;
        do got = ::pread(stream.disk_.fd(), bytes, length, stream.position_);
        while (got < 0 && errno == EINTR);
        if (got > 0) stream.position_ += got;
        return got;
    }
    static int Seek(void* self, off64_t* offset, int whence)
    {
        auto& stream = *static_cast<DiskStream*>(self);
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.position_ : stream.end_;
        if (base + *offset < 0) {
            errno = EINVAL;
            return -1;
        }
        stream.position_ = static_cast<off_t>(base + *offset);
        *offset = stream.position_;
        return 0;
    }

    DiskFile& disk_;
    off_t position_ = 0;
    off_t end_ = 0;
};

// The replace path: a new file renamed over the target.
std::string ReplaceThroughNewFile(const SaveTarget& target, const std::function<std::string(std::FILE*)>& write,
                                  const SaveSeam& seam)
{
    const std::string& path = target.path;
    // From its creation the new file grants no more than the old one; a new
    // target gets what any new file gets.
    std::string written;
    const int fd = CreateNewFile(target, target.exists ? CautiousMode(target.info.st_mode & 0777) : 0666, written);
    if (fd < 0) return Reason(errno, path);
    DiskFile disk(fd, seam);
    const auto fail = [&](int error) {
        ::unlink(written.c_str());
        return Reason(error, path);
    };
    // Owner, group and permissions before the first byte. Where the saver
    // may (root, or the owner in the file's group) the old file's; a group
    // not kept gets the cautious permissions. The set-id bits come back only
    // on a file of the same owner and group: anything else would hand another
    // user's program to the saver, or the saver's bytes to another user's ids.
    mode_t final_mode = 0;
    if (target.exists) {
        struct stat made {};
        if (::fstat(fd, &made) != 0) return fail(errno);
        const uid_t owner = target.info.st_uid;
        const gid_t group = target.info.st_gid;
        bool same_owner = made.st_uid == owner;
        bool same_group = made.st_gid == group;
        if (!(same_owner && same_group)) {
            if (::fchown(fd, owner, group) == 0) same_owner = same_group = true;
            else if (!same_group) same_group = ::fchown(fd, static_cast<uid_t>(-1), group) == 0;
        }
        const mode_t original = target.info.st_mode;
        final_mode = (same_group ? original & 0777 : CautiousMode(original & 0777)) | (original & S_ISVTX);
        if (same_owner && same_group) final_mode |= original & (S_ISUID | S_ISGID);
        if (::fchmod(fd, final_mode & 0777) != 0) return fail(errno);
    }
    DiskStream stream(disk);
    std::FILE* file = stream.Open();
    if (!file) return fail(errno);
    std::string reason;
    try {
        reason = write(file);
    } catch (...) {
        std::fclose(file);
        ::unlink(written.c_str());
        throw;
    }
    // What the writer left in the stream's buffer goes to the disk (the
    // stream takes it all); a write the disk refused is the reason, whatever
    // the writer made of it.
    std::fclose(file);
    if (disk.error() != 0) reason = Reason(disk.error(), path);
    // A write by its owner clears the set-user-id bit: it is set last.
    if (reason.empty() && (final_mode & 07000) && ::fchmod(fd, final_mode) != 0) reason = Reason(errno, path);
    // Only a file the disk holds in full replaces the old one.
    if (reason.empty() && !disk.Sync()) reason = Reason(disk.error(), path);
    if (!disk.Close() && reason.empty()) reason = Reason(disk.error(), path);
    if (reason.empty() && ::rename(written.c_str(), target.file.c_str()) != 0) reason = Reason(errno, path);
    if (!reason.empty()) {
        ::unlink(written.c_str());
        return reason;
    }
    SyncFolder(target.folder);
    return {};
}

// The in-place path: `bytes` written over the existing file. The room for
// them is reserved before the first byte changes, so a full disk or a file
// size limit fails with the file as it was; the file is then cut to length.
// Keeps the file's owner, group, permissions and links.
std::string WriteInPlace(const SaveTarget& target, const char* bytes, std::size_t length, const SaveSeam& seam)
{
    const std::string& path = target.path;
    // Non-blocking and not through a link: should the file have been swapped
    // for a FIFO or a link since it was looked at.
    const int fd = ::open(target.file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Reason(errno, path);
    DiskFile disk(fd, seam);
    struct stat now {};
    if (::fstat(fd, &now) != 0) return Reason(errno, path);
    if (!S_ISREG(now.st_mode)) return "Not a regular file (" + path + ")";
    if (length > 0) {
        if (const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(length)); error != 0) {
            // Whatever part of the room was added at the end goes again.
            struct stat grown {};
            if (::fstat(fd, &grown) == 0 && grown.st_size > now.st_size) (void)::ftruncate(fd, now.st_size);
            return Reason(error, path);
        }
    }
    if (!disk.Put(bytes, length, 0)) return Reason(disk.error(), path);
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return Reason(errno, path);
    if (!disk.Sync() || !disk.Close()) return Reason(disk.error(), path);
    return {};
}

// The content `write` gives, gathered in memory and written in place.
std::string ReplaceInPlace(const SaveTarget& target, const std::function<std::string(std::FILE*)>& write,
                           const SaveSeam& seam)
{
    char* bytes = nullptr;
    std::size_t length = 0;
    std::FILE* memory = ::open_memstream(&bytes, &length);
    if (!memory) return Reason(errno, target.path);
    std::string reason;
    try {
        reason = write(memory);
    } catch (...) {
        std::fclose(memory);
        std::free(bytes);
        throw;
    }
    if (reason.empty()) reason = FlushProblem(memory, target.path);
    if (std::fclose(memory) != 0 && reason.empty()) reason = Reason(errno, target.path);
    if (reason.empty()) reason = WriteInPlace(target, bytes, length, seam);
    std::free(bytes);
    return reason;
}

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The extension of the file name in `path` as typed; empty when the name has
// none (a leading dot starts a hidden name, not an extension).
std::string ExtensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= start) return {};
    return path.substr(dot + 1);
}

// The library's message of a failed write, or empty.
std::string LibraryFailure(MagickLib::ExceptionInfo& exception, bool quiet)
{
    try {
        // Warnings fail a save too, as they fail the library's own write.
        Magick::throwException(exception, quiet);
    } catch (const Magick::Exception& e) {
        return e.what();
    }
    return {};
}

// The library writes `picture` in `format` into `file`; the name it is told
// carries the format, so nothing else in the path (a "[0]" at its end, a
// colon in a folder's name) can choose another one.
std::string EncodeInto(std::FILE* file, const Magick::Image& picture, const std::string& format,
                       const std::string& path)
{
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    // A handle of its own on the same pixels: the library names the
    // format and the file in it while it writes.
    MagickLib::Image* copy = MagickLib::CloneImage(picture.constImage(), 0, 0, 1, &exception);
    if (!copy) {
        const std::string failure = LibraryFailure(exception, picture.quiet());
        MagickLib::DestroyExceptionInfo(&exception);
        if (failure.empty()) throw std::bad_alloc();
        return failure;
    }
    MagickLib::DestroyExceptionInfo(&exception);
    MagickLib::ImageInfo* info = MagickLib::CloneImageInfo(picture.constImageInfo());
    const std::string name = format.empty() ? path : format + ":" + path;
    std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
    info->filename[MaxTextExtent - 1] = '\0';
    std::strncpy(copy->filename, name.c_str(), MaxTextExtent - 1);
    copy->filename[MaxTextExtent - 1] = '\0';
    info->file = file;
    MagickLib::WriteImage(info, copy);
    info->file = nullptr;
    MagickLib::DestroyImageInfo(info);
    const std::string failure = LibraryFailure(copy->exception, picture.quiet());
    MagickLib::DestroyImage(copy);
    return failure;
}

} // namespace

std::string ReplaceFile(const std::string& path, const std::function<std::string(std::FILE*)>& write,
                        const SaveSeam& seam)
{
    SaveTarget target;
    if (std::string reason = Examine(path, target); !reason.empty()) return reason;
    return target.in_place ? ReplaceInPlace(target, write, seam) : ReplaceThroughNewFile(target, write, seam);
}

std::string OverwriteInPlace(const std::string& path, const void* bytes, std::size_t length)
{
    SaveTarget target;
    if (std::string reason = Examine(path, target); !reason.empty()) return reason;
    if (!target.exists) return Reason(ENOENT, path);
    return WriteInPlace(target, static_cast<const char*>(bytes), length, {});
}

std::string SaveFormat(const Magick::Image& picture, const std::string& path, std::string& refusal)
{
    refusal.clear();
    const std::string extension = ExtensionOf(path);
    // Without an extension the picture keeps its own format (the library
    // refuses one it cannot write).
    if (extension.empty()) return picture.magick();
    if (FormatWritten(extension)) return Upper(extension);
    refusal = FormatDescription(extension) + " is not a format this program writes (" + path + ")";
    return {};
}

std::string SavePictureFile(Magick::Image& picture, const std::string& path, const SaveSeam& seam)
{
    std::string reason;
    const std::string format = SaveFormat(picture, path, reason);
    if (!reason.empty()) return reason;
    // Which path applies is decided before the picture is encoded.
    SaveTarget target;
    if (reason = Examine(path, target); !reason.empty()) return reason;
    if (target.in_place) {
        // Encoded in memory first: no failure of the library touches the file.
        Magick::Blob blob;
        try {
            Magick::Image copy = picture;
            if (!format.empty() && format != copy.magick()) copy.magick(format);
            copy.write(&blob);
        } catch (const Magick::Exception& e) {
            return e.what();
        }
        reason = WriteInPlace(target, static_cast<const char*>(blob.data()), blob.length(), seam);
    } else {
        reason = ReplaceThroughNewFile(
            target, [&](std::FILE* file) { return EncodeInto(file, picture, format, path); }, seam);
    }
    // Detaches the handle only; the pixels stay shared. The format is one the
    // library writes, so naming it cannot fail once the file is in place.
    if (reason.empty() && !format.empty() && format != picture.magick()) picture.magick(format);
    return reason;
}

} // namespace workspace
