#include "helper/crashsettings/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QStringList SystemFolders()
{
    QStringList folders;
    for (const QString& folder :
         qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        // Relative entries are ignored, as the XDG base directory rules ask.
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    return folders;
}

}  // namespace

QStringList SettingsFiles(const QString& organization, const QString& application)
{
    QStringList files;
    // The names Qt's settings give the user's files, made without a settings object: one reads every file
    // of its scopes as it is made, and a FIFO among them would hold the program up for ever.
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    files << QFileInfo(user + QLatin1Char('/') + organization + QLatin1Char('/') + application
                       + QStringLiteral(".conf"))
                 .absoluteFilePath()
          << QFileInfo(user + QLatin1Char('/') + organization + QStringLiteral(".conf")).absoluteFilePath();
    for (const QString& folder : SystemFolders())
        files << folder + QLatin1Char('/') + organization + QLatin1Char('/') + application
                     + QStringLiteral(".conf")
              << folder + QLatin1Char('/') + organization + QStringLiteral(".conf");
    return files;
}
