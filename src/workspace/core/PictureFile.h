#pragma once
// What Open and New check before the imaging library sees a file, and how
// they read it: the file is opened once, without blocking, its bytes are
// read into memory and the library decodes those, never the path again.
#include <Magick++.h>

#include <cstdint>
#include <functional>
#include <string>

namespace workspace {

// Why the file at `path` cannot be a picture, or empty when it can: only a
// regular file (or a link to one) is read; a FIFO or a device would block
// the program in the library's read, and a folder holds no picture.
std::string PictureFileProblem(const std::string& path);

// The reason shown after "Fail opening file: " for a picture whose window
// would not fit in the memory the program has left.
std::string TooLargeReason(std::int64_t columns, std::int64_t rows);
// The same for a file whose bytes alone would not fit.
std::string FileTooLargeReason(std::uint64_t bytes, const std::string& path);

// The points between the steps of reading a file, where a test may change
// what stands under the path.
enum class PictureReadStep {
    PathChecked, // the path was checked, the file is not opened yet
    FileOpened,  // the file is opened and its size checked, nothing read yet
};
using PictureReadSeam = std::function<void(PictureReadStep)>;

// Reads the whole file at `path` into `bytes` through one descriptor opened
// without blocking: the path must name a regular file, and what was opened
// must be one too, of at most `max_bytes` both by its size and by what was
// read from it. Why not, or empty.
std::string ReadPictureBytes(const std::string& path, std::uint64_t max_bytes, Magick::Blob& bytes,
                             const PictureReadSeam& seam = {});

// Reads the first frame of the picture file at `path` into `picture`, with
// every check of Open: a regular file opened once (ReadPictureBytes), its
// bytes and a window for its picture within `budget_bytes`, a format the
// program allows (decided by the content, else by the name), and only the
// first frame's header and pixels decoded. Why not, or empty. Library
// failures give the library's message; std::bad_alloc is not caught.
std::string ReadPictureFile(const std::string& path, std::uint64_t budget_bytes, Magick::Image& picture,
                            const PictureReadSeam& seam = {});

// The name of New's template.
inline constexpr char kTemplateName[] = "wp.bin";

// Where New takes its template from: "wp.bin" in the current folder when
// anything stands under that name there, else "wp.bin" in `program_folder`
// (given with a trailing "/"); empty when neither exists.
std::string TemplatePath(const std::string& program_folder);

// Reads New's template (TemplatePath) as ReadPictureFile does. Why not, or empty.
std::string ReadTemplatePicture(const std::string& program_folder, std::uint64_t budget_bytes,
                                Magick::Image& picture);

} // namespace workspace
