#include "workspace/core/PictureFile.h"

#include "workspace/core/MemoryBudget.h"
#include "workspace/core/PictureFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace workspace {
namespace {

std::string ErrnoReason(int error, const std::string& path) { return std::string(std::strerror(error)) + " (" + path + ")"; }

std::string NotRegular(const std::string& path) { return "Not a regular file (" + path + ")"; }

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The name the library is given beside the bytes: it decides by it only
// when the content shows no format (raw and header-less formats) and puts
// it in its messages. A relative name gets "./" so that a name such as
// "ps:x" is never taken for a coder's prefix.
std::string NameForLibrary(const std::string& path)
{
    if (path.empty() || path.front() == '/') return path;
    return "./" + path;
}

// A picture object that decodes the first frame alone: the program uses no
// other, and a file of many frames would otherwise be decoded whole.
Magick::Image FirstFrameReader(const std::string& path)
{
    Magick::Image picture;
    picture.fileName(NameForLibrary(path));
    picture.subImage(0);
    picture.subRange(1);
    return picture;
}

} // namespace

std::string PictureFileProblem(const std::string& path)
{
    // stat, not open: opening a FIFO for reading blocks until a writer comes.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return ErrnoReason(errno, path);
    if (!S_ISREG(info.st_mode)) return NotRegular(path);
    return {};
}

std::string TooLargeReason(std::int64_t columns, std::int64_t rows)
{
    return "The picture (" + std::to_string(columns) + " x " + std::to_string(rows) +
           " pixels) is too large for this machine's memory";
}

std::string FileTooLargeReason(std::uint64_t bytes, const std::string& path)
{
    return "The file (" + std::to_string(bytes) + " bytes) is too large for this machine's memory (" + path + ")";
}

std::string ReadPictureBytes(const std::string& path, std::uint64_t max_bytes, Magick::Blob& bytes,
                             const PictureReadSeam& seam)
{
    // The path first, so that a device is never opened at all.
    if (std::string problem = PictureFileProblem(path); !problem.empty()) return problem;
    if (seam) seam(PictureReadStep::PathChecked);
    // Once, without blocking (a FIFO put there since opens at once), and
    // everything after is asked of what was opened.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return ErrnoReason(errno, path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return ErrnoReason(errno, path);
    if (!S_ISREG(info.st_mode)) return NotRegular(path);
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    if (size > max_bytes) return FileTooLargeReason(size, path);
    if (seam) seam(PictureReadStep::FileOpened);

    // One byte more than the size: a file that grew since shows it.
    const std::uint64_t limit = std::min<std::uint64_t>(max_bytes, std::numeric_limits<std::size_t>::max() - 1);
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)) + 1;
    auto buffer = std::make_unique<unsigned char[]>(capacity);
    std::size_t length = 0;
    for (;;) {
        if (length == capacity) {
            // Grown since the check: what was read must still fit.
            if (length > limit) return FileTooLargeReason(length, path);
            const std::size_t larger = static_cast<std::size_t>(
                std::min<std::uint64_t>(limit + 1, std::max<std::uint64_t>(2 * std::uint64_t{capacity}, 4096)));
            auto grown = std::make_unique<unsigned char[]>(larger);
            std::memcpy(grown.get(), buffer.get(), length);
            buffer = std::move(grown);
            capacity = larger;
        }
        const ssize_t got = ::read(file.get(), buffer.get() + length, capacity - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return ErrnoReason(errno, path);
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > limit) return FileTooLargeReason(length, path);
    bytes.updateNoCopy(buffer.release(), length, Magick::Blob::NewAllocator);
    return {};
}

std::string ReadPictureFile(const std::string& path, std::uint64_t budget_bytes, Magick::Image& picture,
                            const PictureReadSeam& seam)
{
    Magick::Blob bytes;
    if (std::string problem = ReadPictureBytes(path, budget_bytes, bytes, seam); !problem.empty()) return problem;
    // A format that was removed is named before the library sees the bytes.
    if (std::string problem = RefusedFormatProblem(path, bytes.data(), bytes.length()); !problem.empty())
        return problem;
    if (bytes.length() == 0) return "The file is empty (" + path + ")";
    try {
        // The header alone first: a picture too large for the machine is
        // refused before a single pixel is decoded.
        Magick::Image header = FirstFrameReader(path);
        header.ping(bytes);
        const auto columns = static_cast<std::int64_t>(header.columns());
        const auto rows = static_cast<std::int64_t>(header.rows());
        if (!PictureFits(columns, rows, budget_bytes)) return TooLargeReason(columns, rows);
        Magick::Image read = FirstFrameReader(path);
        read.read(bytes);
        // The picture carries no frame choice into what is done with it later.
        read.subRange(0);
        picture = read;
    } catch (const Magick::Exception& e) {
        return e.what();
    }
    return {};
}

std::string TemplatePath(const std::string& program_folder)
{
    // Whatever stands under the name here is the template, even when it
    // turns out not to be readable: the user put it there.
    struct stat info {};
    if (::lstat(kTemplateName, &info) == 0) return kTemplateName;
    const std::string beside = program_folder + kTemplateName;
    if (::lstat(beside.c_str(), &info) == 0) return beside;
    return {};
}

std::string ReadTemplatePicture(const std::string& program_folder, std::uint64_t budget_bytes, Magick::Image& picture)
{
    const std::string path = TemplatePath(program_folder);
    if (path.empty())
        return ErrnoReason(ENOENT, std::string(kTemplateName) + ", " + program_folder + kTemplateName);
    return ReadPictureFile(path, budget_bytes, picture);
}

} // namespace workspace
