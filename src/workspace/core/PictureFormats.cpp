#include "workspace/core/PictureFormats.h"

#include <Magick++.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>

namespace workspace {
namespace {

constexpr std::array kAllowedFormats{
    // The formats the picture dialogs offer.
    AllowedFormat{"JPG", FormatUse::Offered},   AllowedFormat{"JPEG", FormatUse::Offered},
    AllowedFormat{"BMP", FormatUse::Offered},   AllowedFormat{"ICO", FormatUse::Offered},
    AllowedFormat{"WMF", FormatUse::Offered},   AllowedFormat{"GIF", FormatUse::Offered},
    AllowedFormat{"PNG", FormatUse::Offered},   AllowedFormat{"WBMP", FormatUse::Offered},
    AllowedFormat{"AVS", FormatUse::Offered},   AllowedFormat{"TIF", FormatUse::Offered},
    AllowedFormat{"TIFF", FormatUse::Offered},  AllowedFormat{"CMYKA", FormatUse::Offered},
    AllowedFormat{"CMYK", FormatUse::Offered},  AllowedFormat{"DIB", FormatUse::Offered},
    AllowedFormat{"DCX", FormatUse::Offered},   AllowedFormat{"PCX", FormatUse::Offered},
    AllowedFormat{"8BIM", FormatUse::Offered},
    // A .tif in the 64-bit layout: the library hands it to a coder of its own.
    AllowedFormat{"BIGTIFF", FormatUse::Internal},
    // Plain raster formats, decoded by the library itself from the one file.
    AllowedFormat{"PNM", FormatUse::Raster},    AllowedFormat{"PBM", FormatUse::Raster},
    AllowedFormat{"PGM", FormatUse::Raster},    AllowedFormat{"PPM", FormatUse::Raster},
    AllowedFormat{"PAM", FormatUse::Raster},    AllowedFormat{"TGA", FormatUse::Raster},
    AllowedFormat{"SGI", FormatUse::Raster},    AllowedFormat{"SUN", FormatUse::Raster},
    AllowedFormat{"RAS", FormatUse::Raster},    AllowedFormat{"XBM", FormatUse::Raster},
    AllowedFormat{"XPM", FormatUse::Raster},
    // A plain colour: how Magick++ makes a picture of a size and a colour.
    AllowedFormat{"XC", FormatUse::Internal},
    // The bitmap inside an icon: the icon reader hands it on to this coder.
    AllowedFormat{"ICODIB", FormatUse::Internal},
};

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Name and description of each coder removed at start-up.
std::mutex removed_mutex;
std::map<std::string, std::string> removed_formats;

MagickPassFail RefuseProgramsAndUrls(const MagickLib::ConfirmAccessMode mode, const char*, MagickLib::ExceptionInfo*)
{
    switch (mode) {
    case MagickLib::FileReadConfirmAccessMode:
    case MagickLib::FileWriteConfirmAccessMode: return MagickPass;
    default: return MagickFail; // a program to run, a URL to fetch, anything new
    }
}

std::string RemovedDescription(const std::string& name)
{
    const std::lock_guard<std::mutex> lock(removed_mutex);
    const auto found = removed_formats.find(name);
    if (found == removed_formats.end()) return {};
    return found->second.empty() ? name : found->second + " (" + name + ")";
}

// The format the library recognises in a file's first bytes, or empty.
std::string ContentFormat(const unsigned char* bytes, std::size_t length)
{
    if (length == 0) return {};
    char format[MaxTextExtent] = {};
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    const bool found = MagickLib::GetMagickFileFormat(bytes, length, format, sizeof format, &exception) == MagickPass;
    MagickLib::DestroyExceptionInfo(&exception);
    return found ? std::string(format) : std::string();
}

// The same for the file at `path`; false when it cannot be read.
bool ContentFormat(const std::string& path, std::string& content)
{
    content.clear();
    // Non-blocking: should the file have been swapped for a FIFO since it was checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<unsigned char, 4096> header{};
    std::size_t length = 0;
    while (length < header.size()) {
        const ssize_t got = ::read(fd, header.data() + length, header.size() - length);
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    content = ContentFormat(header.data(), length);
    return true;
}

std::string ExtensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Upper(path.substr(dot + 1));
}

// Why a file whose first bytes show `content` (empty: nothing recognisable)
// is not read, or empty.
std::string ContentProblem(const std::string& path, const std::string& content)
{
    // A content the library recognises decides; otherwise it goes by the name.
    const std::string format = content.empty() ? ExtensionOf(path) : Upper(content);
    if (format.empty() || FormatAllowed(format)) return {};
    const std::string description = RemovedDescription(format);
    if (description.empty()) return {};
    return description + " is not a format this program opens (" + path + ")";
}

} // namespace

std::span<const AllowedFormat> AllowedFormats() { return kAllowedFormats; }

bool FormatAllowed(std::string_view name)
{
    const std::string upper = Upper(name);
    return std::any_of(kAllowedFormats.begin(), kAllowedFormats.end(),
                       [&](const AllowedFormat& format) { return format.name == upper; });
}

std::vector<std::string> RegisteredFormats()
{
    std::vector<std::string> names;
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::MagickInfo** all = MagickLib::GetMagickInfoArray(&exception);
    MagickLib::DestroyExceptionInfo(&exception);
    for (std::size_t i = 0; all && all[i]; ++i) names.emplace_back(all[i]->name);
    MagickLib::MagickFree(all);
    return names;
}

void RestrictPictureFormats()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Asked before the library opens anything: even a coder that is
        // allowed never starts a program or fetches a URL.
        MagickLib::MagickSetConfirmAccessHandler(RefuseProgramsAndUrls);
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        MagickLib::MagickInfo** all = MagickLib::GetMagickInfoArray(&exception);
        MagickLib::DestroyExceptionInfo(&exception);
        std::map<std::string, std::string> removing;
        for (std::size_t i = 0; all && all[i]; ++i) {
            if (FormatAllowed(all[i]->name)) continue;
            removing.emplace(all[i]->name, all[i]->description ? all[i]->description : "");
        }
        MagickLib::MagickFree(all);
        // The descriptions are copied first: removing a coder frees its entry.
        for (const auto& [name, description] : removing) MagickLib::UnregisterMagickInfo(name.c_str());
        const std::lock_guard<std::mutex> lock(removed_mutex);
        removed_formats = std::move(removing);
    });
}

std::string RefusedFormatProblem(const std::string& path)
{
    // A file that cannot be read is the library's to report.
    std::string content;
    if (!ContentFormat(path, content)) return {};
    return ContentProblem(path, content);
}

std::string RefusedFormatProblem(const std::string& path, const void* bytes, std::size_t length)
{
    // The detection the library makes on the same bytes before it decodes them.
    return ContentProblem(path, ContentFormat(static_cast<const unsigned char*>(bytes), length));
}

} // namespace workspace

namespace workspace {
namespace {

// The registered coder of that name, without asking the library to look for
// a module of it (which could bring back a removed coder); false when none.
template <typename Use>
bool WithRegistered(const std::string& upper, Use use)
{
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::MagickInfo** all = MagickLib::GetMagickInfoArray(&exception);
    MagickLib::DestroyExceptionInfo(&exception);
    bool found = false;
    for (std::size_t i = 0; all && all[i] && !found; ++i) {
        if (Upper(all[i]->name) != upper) continue;
        use(*all[i]);
        found = true;
    }
    MagickLib::MagickFree(all);
    return found;
}

} // namespace

bool FormatWritten(std::string_view name)
{
    const std::string upper = Upper(name);
    const auto allowed = std::find_if(kAllowedFormats.begin(), kAllowedFormats.end(),
                                      [&](const AllowedFormat& format) { return format.name == upper; });
    if (allowed == kAllowedFormats.end() || allowed->use == FormatUse::Internal) return false;
    bool encodes = false;
    WithRegistered(upper, [&](const MagickLib::MagickInfo& info) { encodes = info.encoder != nullptr; });
    return encodes;
}

std::string FormatDescription(std::string_view name)
{
    const std::string upper = Upper(name);
    if (std::string removed = RemovedDescription(upper); !removed.empty()) return removed;
    std::string description;
    WithRegistered(upper, [&](const MagickLib::MagickInfo& info) {
        if (info.description && *info.description) description = std::string(info.description) + " (" + upper + ")";
    });
    return description.empty() ? upper : description;
}

} // namespace workspace
