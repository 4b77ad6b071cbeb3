// Save and Save As through their actions: a write that fails part-way keeps
// the original file byte for byte, a target that is no regular file is
// refused before anything is written, and the messages name the path chosen.
#include "support/AppFixture.h"
#include "support/RandomPicture.h"

#include "workspace/ImageForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <vector>

using testing_support::AppFixture;

namespace {

// Files this process writes may grow to `bytes` only: a write beyond fails
// with "File too large", as on a full disk, part-way through the file. The
// signal the kernel sends at the limit is left as the program's start-up
// set it: should that end the process, the test ends with it.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit limited{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
};

Magick::Image Noise(unsigned columns, unsigned rows) { return testing_support::RandomBytesPicture(columns, rows, 7); }

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SafeSave : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
    }

    TImageForm* Open(const QString& path) { return OpenThroughDialog(path); }

    void SaveAs(const QString& path)
    {
        ui->file_scripts.push_back([path](QFileDialog& dialog) {
            dialog.selectFile(path);
            return true;
        });
        main_form->SaveAs->trigger();
    }

    QStringList Names() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SafeSave, ASaveThatFailsPartWayLeavesTheOriginalByteForByte)
{
    QStringList names;
    for (const char* name : {"picture.bmp", "picture.png"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        Magick::Image small = Noise(40, 30);
        small.write(path.toStdString());
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0640), 0);
        const QByteArray original = Bytes(path);
        ASSERT_LT(original.size(), 16 * 1024);
        names << name;

        TImageForm* form = Open(path);
        ASSERT_NE(form, nullptr);
        // Changed into a picture whose file is some 270 KB.
        form->image = Noise(300, 300);
        form->ResetSelectionMask();
        form->RefreshAll();
        form->SetModified(true);
        ui->boxes.clear();
        {
            const ScopedFileSizeLimit limit(16 * 1024);
            main_form->FileSave->trigger();
        }
        // The program is still here, and says why in the system's words.
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_EQ(ui->boxes[0].text, "Fail saving file: File too large (" + path + ")");
        EXPECT_EQ(Bytes(path), original);
        EXPECT_EQ(Names(), names);
        EXPECT_TRUE(form->IsModified());
        EXPECT_TRUE(main_form->FileSave->isEnabled());

        // With room the same Save replaces the file, which keeps its permissions.
        main_form->FileSave->trigger();
        EXPECT_EQ(ui->boxes.size(), 1u);
        EXPECT_FALSE(form->IsModified());
        EXPECT_EQ(Magick::Image(path.toStdString()).columns(), 300u);
        struct stat info {};
        ASSERT_EQ(stat(path.toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(Names(), names);
    }
}

TEST_F(SafeSave, SaveAsOntoAFifoIsRefusedWithNothingWritten)
{
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A reader is there: whatever were written into the FIFO would arrive.
    const int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TImageForm* form = ShowPicture(Noise(20, 10), "sketch");
    form->SetModified(true);
    SaveAs(fifo);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Fail saving file: Not a regular file (" + fifo + ")");
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->GetFilePath().isEmpty());
    EXPECT_EQ(Names(), QStringList{"pipe.png"});
}

TEST_F(SafeSave, SaveAsIntoAMissingFolderNamesThePathAsChosen)
{
    TImageForm* form = ShowPicture(Noise(20, 10), "sketch");
    form->SetModified(true);
    const QString missing = dir.filePath("no/such/folder/map.png");
    // Typed into the name field, as the user does, whatever the dialog's folder
    // and the current folder are: the message shows the path typed.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    ui->file_scripts.push_back([missing](QFileDialog& dialog) {
        QLineEdit* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return false;
        name->setText(missing);
        return true;
    });
    main_form->SaveAs->trigger();
    QDir::setCurrent(previous);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Fail saving file: No such file or directory (" + missing + ")");
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(SafeSave, SaveAsOfAWindowTitledWithAPathIntoAMissingFolderNamesThatPath)
{
    // A computed picture's title is whatever the user typed as its name; the
    // save dialog proposes it when the window is activated again.
    const QString missing = dir.filePath("no/such/folder/result.png");
    TImageForm* titled = ShowPicture(Noise(20, 10), missing);
    titled->SetModified(true);
    ShowPicture(Noise(8, 6), "other");
    main_form->MdiArea()->setActiveSubWindow(titled);
    ASSERT_EQ(main_form->ActiveImageForm(), titled);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    QString proposed;
    ui->file_scripts.push_back([&proposed](QFileDialog& dialog) {
        if (const QLineEdit* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            proposed = name->text();
        return true; // accepted as proposed
    });
    main_form->SaveAs->trigger();
    QDir::setCurrent(previous);
    EXPECT_EQ(proposed, missing);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Fail saving file: No such file or directory (" + missing + ")");
    EXPECT_TRUE(titled->IsModified());
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(SafeSave, SaveAsOntoAnExistingFileAsksAndReplacesOnlyAfterYes)
{
    const QString path = dir.filePath("measure.png");
    Noise(10, 10).write(path.toStdString());
    const QByteArray original = Bytes(path);
    TImageForm* form = ShowPicture(Noise(24, 16), "sketch");
    form->SetModified(true);

    // No: back to the dialog, which is then cancelled; nothing is replaced.
    ui->box_answers.push_back(platform::BoxAnswer::No);
    ui->file_scripts.push_back([path](QFileDialog& dialog) {
        dialog.selectFile(path);
        return true;
    });
    ui->file_scripts.push_back([](QFileDialog&) { return false; });
    main_form->SaveAs->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Save As");
    EXPECT_EQ(ui->boxes[0].text, "measure.png already exists.\nDo you want to replace it?");
    EXPECT_EQ(ui->boxes[0].icon, platform::BoxIcon::Exclamation);
    EXPECT_EQ(ui->boxes[0].buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(ui->file_dialogs.size(), 2u);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->GetFilePath().isEmpty());

    // Yes: replaced, and the window is saved there.
    ui->box_answers.push_back(platform::BoxAnswer::Yes);
    SaveAs(path);
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].text, ui->boxes[0].text);
    EXPECT_EQ(Magick::Image(path.toStdString()).columns(), 24u);
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(form->GetFilePath(), path);

    // Save to the window's own file asks nothing; nor does Save As of a new name.
    form->SetModified(true);
    main_form->FileSave->trigger();
    EXPECT_FALSE(form->IsModified());
    SaveAs(dir.filePath("fresh.png"));
    EXPECT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->unexpected_boxes, 0);
    EXPECT_EQ(ui->unexpected_dialogs, 0);
    EXPECT_EQ(Names(), (QStringList{"fresh.png", "measure.png"}));
}

TEST_F(SafeSave, ANameWhoseExtensionNamesNoFormatWrittenIsRefusedAndTheWindowStaysModified)
{
    const QString own = dir.filePath("own.png");
    Noise(20, 10).write(own.toStdString());
    TImageForm* form = Open(own);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QFile::remove(own));
    form->SetModified(true);
    struct Case { const char* name; const char* described; };
    const Case cases[] = {
        {"figure.pdf", "Portable Document Format (PDF)"}, {"figure.ps", "Adobe PostScript (PS)"},
        {"figure.svg", "Scalable Vector Graphics (SVG)"}, {"notes.txt", "ASCII Text (TXT)"},
        {"drawing.mvg", "Magick Vector Graphics (MVG)"},  {"script.msl", "Magick Scripting Language (MSL)"},
        {"colour.xc", "Constant image uniform color (XC)"}, {"points.xyz", "XYZ"},
        {"FIGURE.PDF", "Portable Document Format (PDF)"}, {"Figure.Svg", "Scalable Vector Graphics (SVG)"},
        {"out.png[0]", "PNG[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->boxes.clear();
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        SaveAs(path);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, "Fail saving file: " + QString::fromLatin1(c.described) +
                                         " is not a format this program writes (" + path + ")");
        EXPECT_TRUE(Names().isEmpty());
        EXPECT_TRUE(form->IsModified());
        EXPECT_EQ(form->GetFilePath(), own);
    }
    // Upper case names a format as well.
    ui->boxes.clear();
    SaveAs(dir.filePath("FIGURE.PNG"));
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(form->GetFilePath(), dir.filePath("FIGURE.PNG"));
    EXPECT_EQ(Magick::Image(dir.filePath("FIGURE.PNG").toStdString()).magick(), "PNG");
    EXPECT_EQ(Names(), QStringList{"FIGURE.PNG"});
}
