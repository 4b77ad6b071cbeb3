#include "platform/Environment.h"

#include "workspace/core/ImagingStart.h"
#include "workspace/core/PictureFormats.h"
#include "workspace/core/ResourcePolicy.h"

#include <Magick++.h>
#include <QCoreApplication>
#include <QSettings>

#include <mutex>

namespace platform {

QString ProgramFolder()
{
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

WebPages ReadWebPages()
{
    QSettings settings(ProgramFolder() + QStringLiteral("Tessarine.ini"), QSettings::IniFormat);
    return {settings.value(QStringLiteral("Web/HomePage")).toString(),
            settings.value(QStringLiteral("Web/DonatePage")).toString()};
}

void InitImaging(const char* argv0)
{
    static std::once_flag once;
    std::call_once(once, [argv0] {
        // Without the library's signal handlers: a file-size limit fails a
        // save instead of ending the program.
        workspace::StartImagingLibrary(argv0);
        // Before any file is read: only the allowed formats stay.
        workspace::RestrictPictureFormats();
        // Before any picture is read: the library's limits and the windows'
        // shared memory budget, from what this machine has available.
        workspace::ApplyResourcePolicy(workspace::MachineResourcePolicy());
    });
}

} // namespace platform
