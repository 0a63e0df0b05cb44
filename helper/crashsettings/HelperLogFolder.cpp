#include "helper/crashsettings/HelperLogFolder.h"

#include <QStandardPaths>

QString HelperDataFolder()
{
    // The generic location: the application's would differ between the two programs.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Velmora/TravokHelper");
}

QString HelperLogFolder()
{
    return HelperDataFolder() + QStringLiteral("/logs");
}
