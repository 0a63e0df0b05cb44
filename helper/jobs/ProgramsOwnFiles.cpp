#include "helper/jobs/ProgramsOwnFiles.h"

#include <QRegularExpression>
#include <QStringList>

namespace ProgramsOwnFiles {

namespace {

bool IsEditorsOwnFile(const QString& name)
{
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('~'))
        || name.startsWith(QLatin1String("~$")))
        return true;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('#')) && name.endsWith(QLatin1Char('#')))
        return true;
    if (name.startsWith(QLatin1Char('~')) && name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
        return true;
    // LibreOffice writes its save into "lu<process id><random>.tmp" and renames that over the document.
    static const QRegularExpression theOfficeTemporary(QStringLiteral("^lu[0-9]+[0-9A-Za-z]*\\.tmp$"));
    if (theOfficeTemporary.match(name).hasMatch())
        return true;
    return name.endsWith(QLatin1String("___jb_tmp___")) || name.endsWith(QLatin1String("___jb_old___"));
}

// Windows keeps its thumbnails and folder settings in every folder it shows, also on a share.
bool IsFolderFileOfWindows(const QString& name)
{
    static const QStringList theNames = {QStringLiteral("thumbs.db"), QStringLiteral("ehthumbs.db"),
                                         QStringLiteral("ehthumbs_vista.db"), QStringLiteral("desktop.ini")};
    return theNames.contains(name.toLower());
}

}  // namespace

bool IsOwnFile(const QString& name)
{
    return IsEditorsOwnFile(name) || IsFolderFileOfWindows(name);
}

bool IsLockOrSwapFile(const QString& name)
{
    if (name.startsWith(QLatin1String("~$")) || name.startsWith(QLatin1String(".#")))
        return true;
    if (name.startsWith(QLatin1String(".~lock.")) && name.endsWith(QLatin1Char('#')))
        return true;
    static const QRegularExpression theSwapFile(QStringLiteral("^\\..+\\.(sw[a-p]|kate-swp)$"));
    return theSwapFile.match(name).hasMatch();
}

QByteArray OfficeLockNameOf(const QByteArray& name)
{
    return QByteArrayLiteral(".~lock.") + name + '#';
}

}  // namespace ProgramsOwnFiles
