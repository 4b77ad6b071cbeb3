#pragma once
// The file formats the imaging library may read and write. At start-up every
// other coder of the library is removed, so that no file, whatever its name,
// reaches a coder that runs an external program (PostScript, PDF, camera raw
// files, video) or reads other files (SVG, MVG, MSL, text, URLs, file lists).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace workspace {

enum class FormatUse {
    Offered,  // offered by the picture dialogs' filter
    Raster,   // a plain raster format besides those
    Internal, // needed by the library itself for one of the above
};

struct AllowedFormat {
    std::string_view name; // the library's name of the coder
    FormatUse use;
};

// The one table of allowed formats.
std::span<const AllowedFormat> AllowedFormats();
// Whether `name` (any case) is in the table.
bool FormatAllowed(std::string_view name);

// Removes every coder that is not in the table from the library and makes the
// library refuse to run a program or to fetch a URL, whatever asks it to.
// Right after the library's initialisation, before any picture is read;
// later calls do nothing.
void RestrictPictureFormats();

// The coders the library has now.
std::vector<std::string> RegisteredFormats();

// Why the file at `path` is not read, or empty: what its first bytes show, or
// without a recognisable content its extension, names a format that was
// removed. The library would refuse it too, with a message naming no format.
std::string RefusedFormatProblem(const std::string& path);
// The same for a file read into memory: `bytes` are its first `length`
// bytes (or all of it), `path` gives its name.
std::string RefusedFormatProblem(const std::string& path, const void* bytes, std::size_t length);

} // namespace workspace

namespace workspace {

// Whether pictures are written in the format `name` (any case): a format of
// the table, not one the library needs for itself, that the library encodes.
bool FormatWritten(std::string_view name);

// The format's description followed by its name in parentheses, as the
// library describes it (a removed format included); the name alone, in
// upper case, for a name the library never knew.
std::string FormatDescription(std::string_view name);

} // namespace workspace
