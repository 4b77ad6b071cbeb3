#include "workspace/core/PictureFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace workspace {

std::string PictureFileProblem(const std::string& path)
{
    // stat, not open: opening a FIFO for reading blocks until a writer comes.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::string(std::strerror(errno)) + " (" + path + ")";
    if (!S_ISREG(info.st_mode)) return "Not a regular file (" + path + ")";
    return {};
}

std::string TooLargeReason(std::int64_t columns, std::int64_t rows)
{
    return "The picture (" + std::to_string(columns) + " x " + std::to_string(rows) +
           " pixels) is too large for this machine's memory";
}

} // namespace workspace
