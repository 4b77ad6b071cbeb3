#pragma once
// Files that would make the imaging library run a program or read other
// files, made by the test itself, and stand-ins for the programs the
// library's coders run, which leave a mark when they are started. Plain C++:
// the core tests use it too.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

struct HostileFile {
    std::string name;   // under a picture's name as often as under its own
    std::string format; // the removed coder its content, or else its name, leads to
    std::string content;
};

// `picture` is a picture file the references point to, `fifo` a FIFO: a
// coder that follows a reference to it blocks.
inline std::vector<HostileFile> HostileFiles(const std::string& picture, const std::string& fifo)
{
    const std::string svg_head = "<?xml version=\"1.0\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" height=\"150\">\n";
    return {
        // An endless loop in a page with a huge bounding box.
        {"loop.png", "PS", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 35000 35000\n{ } loop\n"},
        {"page.ps", "PS", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 20000 20000\nshowpage\n"},
        {"page.eps", "PS", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\nshowpage\n"},
        {"document.jpg", "PDF", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"},
        {"drawing.png", "SVG", svg_head + "<image width=\"100\" height=\"100\" xlink:href=\"" + picture + "\"/>\n</svg>\n"},
        {"pipe.svg", "SVG", svg_head + "<image width=\"100\" height=\"100\" xlink:href=\"" + fifo + "\"/>\n</svg>\n"},
        {"drawing.mvg", "MVG", "viewbox 0 0 200 150\nimage over 0,0 100,100 \"" + fifo + "\"\n"},
        {"script.msl", "SVG", "<?xml version=\"1.0\"?>\n<image><read filename=\"" + picture + "\"/></image>\n"},
        {"notes.txt", "TXT", "some text that the library would render\n"},
    };
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Puts stand-ins for the programs the library's coders start (Ghostscript,
// the camera-raw converter, the HTML and PDF converters, the video encoder,
// the browser) first on the PATH; each one run leaves a file in `marks`.
class ProgramTrap {
public:
    explicit ProgramTrap(const std::filesystem::path& folder) : bin_(folder / "bin"), marks_(folder / "marks")
    {
        std::filesystem::create_directories(bin_);
        std::filesystem::create_directories(marks_);
        for (const char* program : {"gs", "gsx", "gsc", "dcraw", "html2ps", "pdftoppm", "ffmpeg", "mpeg2encode",
                                    "xdg-open", "curl", "wget", "lpr"}) {
            const std::filesystem::path script = bin_ / program;
            WriteText(script, "#!/bin/sh\ntouch \"" + (marks_ / program).string() + "\"\nexit 1\n");
            ::chmod(script.c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        const std::string trapped = bin_.string() + (saved_path_.empty() ? "" : ":" + saved_path_);
        ::setenv("PATH", trapped.c_str(), 1);
    }
    ~ProgramTrap() { ::setenv("PATH", saved_path_.c_str(), 1); }
    ProgramTrap(const ProgramTrap&) = delete;
    ProgramTrap& operator=(const ProgramTrap&) = delete;

    // The programs that were started, by name.
    std::string Started() const
    {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(marks_))
            names += (names.empty() ? "" : " ") + entry.path().filename().string();
        return names;
    }

private:
    std::filesystem::path bin_;
    std::filesystem::path marks_;
    std::string saved_path_;
};

} // namespace testing_support
