#include "helper/jobs/SavesBeside.h"

#include <QDir>
#include <QFileInfo>

namespace SavesBeside {

bool IsEditorsOwnFile(const QString& name)
{
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('~'))
        || name.startsWith(QLatin1String("~$")))
        return true;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('#')) && name.endsWith(QLatin1Char('#')))
        return true;
    return name.startsWith(QLatin1Char('~')) && name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive);
}

QStringList Of(const QString& file)
{
    const QFileInfo theFile(file);
    QStringList theSaves;
    const QStringList theNames = theFile.absoluteDir().entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& theName : theNames) {
        if (theName != theFile.fileName() && !IsEditorsOwnFile(theName))
            theSaves.append(theName);
    }
    return theSaves;
}

QString NamesInText(const QStringList& names)
{
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

}  // namespace SavesBeside
