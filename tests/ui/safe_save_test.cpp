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
// with "File too large", as on a full disk, part-way through the file.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Without this the kernel ends the process at the limit.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{bytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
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
    // A bitmap: the library's PNG writer leaks a row when a write fails.
    const QString path = dir.filePath("picture.bmp");
    Magick::Image small = Noise(40, 30);
    small.write(path.toStdString());
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0640), 0);
    const QByteArray original = Bytes(path);
    ASSERT_LT(original.size(), 16 * 1024);

    TImageForm* form = Open(path);
    ASSERT_NE(form, nullptr);
    // Changed into a picture whose file is some 270 KB.
    form->image = Noise(300, 300);
    form->ResetSelectionMask();
    form->RefreshAll();
    form->SetModified(true);
    {
        const ScopedFileSizeLimit limit(16 * 1024);
        main_form->FileSave->trigger();
    }
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_TRUE(ui->boxes[0].text.startsWith("Fail saving file: ")) << ui->boxes[0].text.toStdString();
    EXPECT_EQ(Bytes(path), original);
    EXPECT_EQ(Names(), QStringList{"picture.bmp"});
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
    EXPECT_EQ(Names(), QStringList{"picture.bmp"});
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
