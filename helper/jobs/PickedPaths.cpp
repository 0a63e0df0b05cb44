#include "helper/jobs/PickedPaths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace PickedPaths {

namespace {

// The folder the path leads to, links resolved; empty when it leads to no folder (".." after it names
// nothing then).
QString RealFolderOf(const QString& path)
{
    const std::unique_ptr<char, void (*)(void*)> theReal(
        ::realpath(QFile::encodeName(path).constData(), nullptr), &std::free);
    struct stat theStatus {};
    if (!theReal || ::stat(theReal.get(), &theStatus) != 0 || !S_ISDIR(theStatus.st_mode))
        return QString();
    return QFile::decodeName(theReal.get());
}

// The folder above a real path ("" for "/" and the folders just below it).
QString ParentOf(const QString& realPath)
{
    return realPath.left(std::max(0, int(realPath.lastIndexOf(QLatin1Char('/')))));
}

}  // namespace

QString Cleaned(const QString& path)
{
    const QString theAbsolute =
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QString theCleaned;  // without its trailing "/": empty for "/"
    bool theResolvable = true;
    for (const QString& thePart : theAbsolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (thePart == QLatin1String("."))
            continue;
        if (thePart == QLatin1String("..") && theResolvable) {
            // Lexically "a/link/.." is "a"; the system goes up from where the link leads.
            const QString theReal = RealFolderOf(theCleaned.isEmpty() ? QStringLiteral("/") : theCleaned);
            theResolvable = !theReal.isEmpty();
            if (theResolvable) {
                theCleaned = ParentOf(theReal);
                continue;
            }
        }
        theCleaned += QLatin1Char('/') + thePart;
    }
    return theCleaned.isEmpty() ? QStringLiteral("/") : theCleaned;
}

QStringList Cleaned(const QStringList& paths)
{
    QStringList theCleaned;
    for (const QString& thePath : paths)
        theCleaned << Cleaned(thePath);
    return theCleaned;
}

}  // namespace PickedPaths
