#pragma once
// Sends the imaging library's temporary files into a folder of the test's
// own for the guard's life, so a test can see whether any were made.
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace testing_support {

class ScopedMagickTmpDir {
public:
    ScopedMagickTmpDir()
    {
        const char* old = std::getenv("MAGICK_TMPDIR");
        had_old_ = old != nullptr;
        if (had_old_) old_ = old;
        setenv("MAGICK_TMPDIR", folder_.path().toLocal8Bit().constData(), 1);
    }
    ~ScopedMagickTmpDir()
    {
        if (had_old_) setenv("MAGICK_TMPDIR", old_.c_str(), 1);
        else unsetenv("MAGICK_TMPDIR");
    }
    ScopedMagickTmpDir(const ScopedMagickTmpDir&) = delete;
    ScopedMagickTmpDir& operator=(const ScopedMagickTmpDir&) = delete;

    bool IsValid() const { return folder_.isValid(); }
    bool IsEmpty() const { return QDir(folder_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private:
    QTemporaryDir folder_;
    bool had_old_ = false;
    std::string old_;
};

} // namespace testing_support
