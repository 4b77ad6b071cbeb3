#pragma once
// What Open checks before the imaging library sees a file.
#include <cstdint>
#include <string>

namespace workspace {

// Why the file at `path` cannot be a picture, or empty when it can: only a
// regular file (or a link to one) is read; a FIFO or a device would block
// the program in the library's read, and a folder holds no picture.
std::string PictureFileProblem(const std::string& path);

// The reason shown after "Fail opening file: " for a picture whose window
// would not fit in the memory the program has left.
std::string TooLargeReason(std::int64_t columns, std::int64_t rows);

} // namespace workspace
