// Open with the formats the program leaves the imaging library: files of a
// removed format are refused whatever their name, and every format the
// dialogs offer still opens.
#include "support/AppFixture.h"
#include "support/ScopedMagickTmpDir.h"
#include "support/Deadline.h"
#include "support/HostileFiles.h"
#include "support/ManyFrameGif.h"
#include "support/SamplePair.h"

#include "workspace/ImageForm.h"
#include "workspace/core/PictureFormats.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using testing_support::AppFixture;

namespace {

void Put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A 4 x 4 icon of one 32-bit bitmap, all red (the library cannot write icons).
std::string RedIcon()
{
    std::string bitmap;
    Put32(bitmap, 40); // BITMAPINFOHEADER: size, width, twice the height (with the mask)
    Put32(bitmap, 4);
    Put32(bitmap, 8);
    Put16(bitmap, 1);
    Put16(bitmap, 32);
    for (int i = 0; i < 6; ++i) Put32(bitmap, i == 1 ? 4 * 4 * 4 + 4 * 4 : 0);
    for (int i = 0; i < 16; ++i) bitmap += std::string("\x00\x00\xff\xff", 4); // blue, green, red, alpha
    bitmap += std::string(16, '\0');                                       // the mask: all shown
    std::string icon;
    Put16(icon, 0); // ICONDIR: reserved, type icon, one image
    Put16(icon, 1);
    Put16(icon, 1);
    icon += std::string("\x04\x04\x00\x00", 4); // width, height, colours, reserved
    Put16(icon, 1);
    Put16(icon, 32);
    Put32(icon, static_cast<std::uint32_t>(bitmap.size()));
    Put32(icon, 22);
    return icon + bitmap;
}

// A placeable metafile that fills a 30 x 20 window with a red rectangle (the
// library cannot write metafiles).
std::string RedMetafile()
{
    std::string records;
    const auto record = [&records](unsigned function, std::vector<int> parameters) {
        Put32(records, static_cast<std::uint32_t>(3 + parameters.size()));
        Put16(records, function);
        for (int p : parameters) Put16(records, static_cast<unsigned>(p) & 0xFFFF);
    };
    record(0x020B, {0, 0});               // SETWINDOWORG
    record(0x020C, {20, 30});             // SETWINDOWEXT
    record(0x02FC, {0, 0x00FF, 0, 0});    // CREATEBRUSHINDIRECT: solid red
    record(0x012D, {0});                  // SELECTOBJECT
    record(0x041B, {20, 30, 0, 0});       // RECTANGLE
    record(0x0000, {});                   // EOF
    std::string header;
    Put16(header, 1);
    Put16(header, 9);
    Put16(header, 0x0300);
    Put32(header, static_cast<std::uint32_t>(9 + records.size() / 2));
    Put16(header, 1);
    Put32(header, 7);
    Put16(header, 0);
    std::string placeable;
    Put32(placeable, 0x9AC6CDD7);
    for (unsigned word : {0u, 0u, 0u, 30u, 20u, 96u}) Put16(placeable, word);
    Put32(placeable, 0);
    unsigned checksum = 0;
    for (std::size_t i = 0; i < placeable.size(); i += 2)
        checksum ^= static_cast<unsigned char>(placeable[i]) | (static_cast<unsigned char>(placeable[i + 1]) << 8);
    Put16(placeable, checksum);
    return placeable + header + records;
}

class PictureFormatsOpen : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(temporary.IsValid());
    }

    TImageForm* Open(const QString& path) { return OpenThroughDialog(path); }

    int Windows() const { return static_cast<int>(main_form->MdiArea()->subWindowList().size()); }
    bool TemporaryFolderEmpty() const { return temporary.IsEmpty(); }
    std::string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }

    QTemporaryDir dir;
    // The library's temporary files go where the test can see them.
    testing_support::ScopedMagickTmpDir temporary;
};

} // namespace

TEST_F(PictureFormatsOpen, FilesOfRemovedFormatsAreRefusedUnderAnyNameStartingNothing)
{
    const std::string picture = Path("picture.png");
    Magick::Image(Magick::Geometry(20, 10), Magick::Color("red")).write(picture);
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const testing_support::ProgramTrap trap(Path("trap"));
    // An interpreter in its loop or a reader at the FIFO would never return.
    const testing_support::Deadline deadline(std::chrono::seconds(60), "Open of a file of a removed format");
    for (const testing_support::HostileFile& file : testing_support::HostileFiles(picture, fifo)) {
        ui->boxes.clear();
        const std::string path = Path(file.name.c_str());
        testing_support::WriteText(path, file.content);
        EXPECT_EQ(Open(QString::fromStdString(path)), nullptr) << file.name;
        ASSERT_EQ(ui->boxes.size(), 1u) << file.name;
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_TRUE(ui->boxes[0].text.startsWith("Fail opening file: ")) << ui->boxes[0].text.toStdString();
        EXPECT_TRUE(ui->boxes[0].text.endsWith(
            QString::fromStdString("(" + file.format + ") is not a format this program opens (" + path + ")")))
            << ui->boxes[0].text.toStdString();
        EXPECT_EQ(Windows(), 0) << file.name;
        EXPECT_EQ(trap.Started(), "") << file.name;
        EXPECT_TRUE(TemporaryFolderEmpty()) << file.name;
    }
}

TEST_F(PictureFormatsOpen, EveryFormatTheDialogsOfferStillOpens)
{
    // One file of each format the library writes, made here, the two the
    // library only reads made by hand, the template and the sample pair.
    struct Written { const char* extension; const char* format; };
    for (const Written& w : {Written{"jpg", "JPEG"}, Written{"jpeg", "JPEG"}, Written{"bmp", "BMP"}, Written{"gif", "GIF"},
                             Written{"png", "PNG"}, Written{"wbmp", "WBMP"}, Written{"avs", "AVS"}, Written{"tif", "TIFF"},
                             Written{"tiff", "TIFF"}, Written{"dib", "DIB"}, Written{"dcx", "DCX"}, Written{"pcx", "PCX"}}) {
        SCOPED_TRACE(w.extension);
        const std::string path = Path((std::string("picture.") + w.extension).c_str());
        Magick::Image(Magick::Geometry(7, 5), Magick::Color("red")).write(path);
        TImageForm* form = Open(QString::fromStdString(path));
        ASSERT_NE(form, nullptr) << (ui->boxes.empty() ? "" : ui->boxes.back().text.toStdString());
        EXPECT_EQ(form->GetImage()->magick(), w.format);
        EXPECT_EQ(form->GetImage()->columns(), 7u);
        EXPECT_EQ(form->GetImage()->rows(), 5u);
    }
    testing_support::WriteText(Path("icon.ico"), RedIcon());
    testing_support::WriteText(Path("drawing.wmf"), RedMetafile());
    const QString sources = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../");
    struct Shown { QString path; const char* format; unsigned columns, rows; };
    for (const Shown& s : {Shown{QString::fromStdString(Path("icon.ico")), "ICO", 4, 4},
                           Shown{QString::fromStdString(Path("drawing.wmf")), "WMF", 0, 0},
                           Shown{sources + "wp.bin", "PNG", 32, 32},
                           Shown{testing_support::SamplePath("dome-left.png"), "PNG", 0, 0},
                           Shown{testing_support::SamplePath("dome-right.png"), "PNG", 0, 0}}) {
        SCOPED_TRACE(s.path.toStdString());
        TImageForm* form = Open(s.path);
        ASSERT_NE(form, nullptr) << (ui->boxes.empty() ? "" : ui->boxes.back().text.toStdString());
        EXPECT_EQ(form->GetImage()->magick(), s.format);
        EXPECT_GT(form->GetImage()->columns(), 0u);
        if (s.columns > 0) {
            EXPECT_EQ(form->GetImage()->columns(), s.columns);
            EXPECT_EQ(form->GetImage()->rows(), s.rows);
        }
        // The icon and the metafile are red inside.
        if (QString(s.format) != "PNG") {
            const QImage& shown = form->ViewBitmap();
            EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(255, 0, 0));
        }
    }
    EXPECT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();

    // The raw ink formats hold no size, which Open never gives: the library
    // still has them, and says so.
    const int windows = Windows();
    for (const char* name : {"picture.cmyk", "picture.cmyka"}) {
        Magick::Image(Magick::Geometry(7, 5), Magick::Color("red")).write(Path(name));
        ui->boxes.clear();
        Open(QString::fromStdString(Path(name)));
        EXPECT_EQ(Windows(), windows) << name;
        ASSERT_EQ(ui->boxes.size(), 1u) << name;
        EXPECT_TRUE(ui->boxes[0].text.contains("Must specify image size")) << ui->boxes[0].text.toStdString();
    }
}

TEST_F(PictureFormatsOpen, TheDialogsOfferExactlyTheOfferedFormatsOfTheAllowedTable)
{
    std::set<std::string> offered, in_filter;
    for (const workspace::AllowedFormat& format : workspace::AllowedFormats())
        if (format.use == workspace::FormatUse::Offered) offered.insert(std::string(format.name));
    const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    for (QFileDialog* dialog : {main_form->open_dialog, main_form->save_dialog})
        for (const QString& filter : dialog->nameFilters())
            for (const QRegularExpressionMatch& match : pattern.globalMatch(filter))
                in_filter.insert(match.captured(1).toUpper().toStdString());
    EXPECT_EQ(in_filter, offered);
    // The program's library has the table's formats, as the cores' has.
    const std::vector<std::string> registered = workspace::RegisteredFormats();
    EXPECT_EQ(registered.size(), workspace::AllowedFormats().size());
    for (const std::string& name : registered) EXPECT_TRUE(workspace::FormatAllowed(name)) << name;
}

namespace {

// 32 x 6, red on its left half, blue on its right (black and white for the
// bilevel compression): wide enough that JPEG's blocks keep the halves apart.
Magick::Image HalvesPicture(bool bilevel)
{
    Magick::Image picture(Magick::Geometry(32, 6), Magick::Color(bilevel ? "white" : "blue"));
    picture.depth(8);
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 16; ++x) picture.pixelColor(x, y, Magick::Color(bilevel ? "black" : "red"));
    return picture;
}

} // namespace

TEST_F(PictureFormatsOpen, EveryTiffLayoutAndCompressionOpensWithItsPixels)
{
    struct Variant {
        const char* name;
        const char* prefix; // the coder written with
        Magick::CompressionType compression;
        bool bilevel;
        int tolerance; // per 8-bit sample: JPEG is lossy
        const char* format; // what the library reads it as
    };
    for (const Variant& v : {Variant{"plain.tif", "", Magick::NoCompression, false, 0, "TIFF"},
                             Variant{"lzw.tif", "", Magick::LZWCompression, false, 0, "TIFF"},
                             Variant{"zip.tiff", "", Magick::ZipCompression, false, 0, "TIFF"},
                             Variant{"jpeg.tif", "", Magick::JPEGCompression, false, 24, "TIFF"},
                             Variant{"group4.tif", "", Magick::Group4Compression, true, 0, "TIFF"},
                             Variant{"big.tif", "BIGTIFF:", Magick::NoCompression, false, 0, "BIGTIFF"},
                             Variant{"big-lzw.tif", "BIGTIFF:", Magick::LZWCompression, false, 0, "BIGTIFF"}}) {
        SCOPED_TRACE(v.name);
        ui->boxes.clear();
        const std::string path = Path(v.name);
        Magick::Image written = HalvesPicture(v.bilevel);
        written.compressType(v.compression);
        if (v.bilevel) written.type(Magick::BilevelType);
        written.write(v.prefix + path);
        if (std::string(v.prefix) == "BIGTIFF:") {
            // The 64-bit layout, as an instrument writes it.
            std::ifstream in(path, std::ios::binary);
            char head[4] = {};
            in.read(head, 4);
            EXPECT_EQ(std::string(head, 4), std::string("II+\0", 4));
        }
        TImageForm* form = Open(QString::fromStdString(path));
        ASSERT_NE(form, nullptr) << (ui->boxes.empty() ? "" : ui->boxes.back().text.toStdString());
        EXPECT_TRUE(ui->boxes.empty());
        EXPECT_EQ(form->GetImage()->magick(), v.format);
        // The file is the variant it should be.
        EXPECT_EQ(static_cast<int>(form->GetImage()->constImage()->compression), static_cast<int>(v.compression));
        ASSERT_EQ(form->GetImage()->columns(), 32u);
        ASSERT_EQ(form->GetImage()->rows(), 6u);
        const QImage& shown = form->ViewBitmap();
        const QRgb left = v.bilevel ? qRgb(0, 0, 0) : qRgb(255, 0, 0);
        const QRgb right = v.bilevel ? qRgb(255, 255, 255) : qRgb(0, 0, 255);
        for (const QPoint at : {QPoint(0, 0), QPoint(3, 5), QPoint(5, 2)}) {
            const QRgb got = shown.pixel(at);
            EXPECT_LE(std::abs(qRed(got) - qRed(left)) + std::abs(qGreen(got) - qGreen(left)) +
                          std::abs(qBlue(got) - qBlue(left)),
                      3 * v.tolerance)
                << at.x() << "," << at.y();
        }
        for (const QPoint at : {QPoint(26, 0), QPoint(31, 5), QPoint(28, 3)}) {
            const QRgb got = shown.pixel(at);
            EXPECT_LE(std::abs(qRed(got) - qRed(right)) + std::abs(qGreen(got) - qGreen(right)) +
                          std::abs(qBlue(got) - qBlue(right)),
                      3 * v.tolerance)
                << at.x() << "," << at.y();
        }
    }
}

TEST_F(PictureFormatsOpen, FilesOfSeveralPagesOrFramesOpenTheirFirst)
{
    // A multi-page TIFF and DCX and a multi-frame GIF: the first page, of
    // another size and colour than the others.
    for (const char* extension : {"tif", "dcx", "gif"}) {
        SCOPED_TRACE(extension);
        std::vector<Magick::Image> pages{HalvesPicture(false), Magick::Image(Magick::Geometry(5, 9), Magick::Color("green")),
                                         Magick::Image(Magick::Geometry(3, 3), Magick::Color("yellow"))};
        const std::string path = Path((std::string("pages.") + extension).c_str());
        Magick::writeImages(pages.begin(), pages.end(), path, true);
        std::vector<Magick::Image> back;
        Magick::readImages(&back, path);
        ASSERT_EQ(back.size(), 3u); // the file does hold the three
        TImageForm* form = Open(QString::fromStdString(path));
        ASSERT_NE(form, nullptr) << (ui->boxes.empty() ? "" : ui->boxes.back().text.toStdString());
        EXPECT_EQ(form->GetImage()->columns(), 32u);
        EXPECT_EQ(form->GetImage()->rows(), 6u);
        EXPECT_EQ(form->ViewBitmap().pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(form->ViewBitmap().pixel(31, 5), qRgb(0, 0, 255));
    }
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(PictureFormatsOpen, AGifOfTwoHundredThousandFramesOpensItsFirstFrame)
{
    // Decoding every frame would take tens of seconds and gigabytes, then
    // fail on the last frame, which is cut off.
    const std::string path = Path("frames.gif");
    testing_support::WriteManyFrameGif(path, 200000);
    const testing_support::Deadline deadline(std::chrono::seconds(120), "Open of a GIF of 200 000 frames");
    TImageForm* form = Open(QString::fromStdString(path));
    ASSERT_NE(form, nullptr) << (ui->boxes.empty() ? "" : ui->boxes.back().text.toStdString());
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(form->GetTitle(), "frames.gif");
    EXPECT_EQ(form->GetImage()->magick(), "GIF");
    EXPECT_EQ(form->GetImage()->columns(), 1u);
    EXPECT_EQ(form->GetImage()->rows(), 1u);
    EXPECT_EQ(form->ViewBitmap().pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_FALSE(form->IsModified());
}
