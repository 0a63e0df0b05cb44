#include "helper/crashsettings/SettingsFiles.h"

#include <QDir>
#include <QSettings>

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
    for (const QString& name : {application, QString()})
        files << QSettings(QSettings::NativeFormat, QSettings::UserScope, organization, name).fileName();
    for (const QString& folder : SystemFolders())
        files << folder + QLatin1Char('/') + organization + QLatin1Char('/') + application
                     + QStringLiteral(".conf")
              << folder + QLatin1Char('/') + organization + QStringLiteral(".conf");
    return files;
}
