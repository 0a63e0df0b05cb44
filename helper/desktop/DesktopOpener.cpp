#include "helper/desktop/DesktopOpener.h"

#include "helper/desktop/DetachedProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

bool OpenInDefaultApplication(const QString& file)
{
    // Without a display no application could show the file: xdg-open would start and fail unseen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    // An absolute path, which xdg-open never reads as an option.
    return StartDetachedProgram(
        {"xdg-open", QFile::encodeName(QFileInfo(file).absoluteFilePath()).toStdString()});
}
