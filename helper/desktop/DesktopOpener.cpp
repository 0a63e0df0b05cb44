#include "helper/desktop/DesktopOpener.h"

#include "helper/desktop/DetachedProgram.h"

#include <QFile>
#include <QFileInfo>

bool OpenInDefaultApplication(const QString& file)
{
    // An absolute path, which xdg-open never reads as an option.
    return StartDetachedProgram(
        {"xdg-open", QFile::encodeName(QFileInfo(file).absoluteFilePath()).toStdString()});
}
