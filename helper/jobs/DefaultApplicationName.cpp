/*
 * Looks up the default application for a file extension and returns its name, or an empty string
 * when the extension is refused or no default application is found.
 */
#include "helper/files/DesktopApplications.h"
#include "helper/jobs/JobManager.h"

#include <QFileInfo>

namespace {

// Only a plain extension reaches the look-up.
bool IsPlainExtension(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > 32)
        return false;
    for (const QChar c : extension) {
        // Only ASCII letters and digits and the characters . _ + - pass, so "tar.gz" and "c++" are
        // accepted but "c#" is refused.
        const bool thePlain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('.')
                              || c == QLatin1Char('_') || c == QLatin1Char('+') || c == QLatin1Char('-');
        if (!thePlain)
            return false;
    }
    return true;
}

}  // namespace

std::string GetDefaultApplicationName(std::string extension)
{
    const QString theExtension = QString::fromStdString(extension);
    if (!IsPlainExtension(theExtension))
        return std::string();
    // The freedesktop MIME database and default-application lists stand for the type registry.
    DesktopApplication theApplication;
    if (!DefaultApplicationForExtension(theExtension, theApplication))
        return std::string();
    if (!theApplication.name.isEmpty())
        return theApplication.name.toStdString();
    // With no name, the id is used up to its first dot, so "gedit.desktop" gives "gedit".
    return QFileInfo(theApplication.id).baseName().toStdString();
}
