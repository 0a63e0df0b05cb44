#include "helper/crashsettings/HelperLogFolder.h"

#include <QStandardPaths>

QString HelperLogFolder()
{
    // The generic location: the application's would differ between the two programs.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Velmora/TravokHelper/logs");
}
