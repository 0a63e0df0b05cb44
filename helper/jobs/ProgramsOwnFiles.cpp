#include "helper/jobs/ProgramsOwnFiles.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cctype>

namespace ProgramsOwnFiles {

namespace {

bool IsAsciiLetterOrDigit(QChar character)
{
    return character.unicode() < 128 && std::isalnum(character.unicode());
}

bool IsAsciiDigit(QChar character)
{
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

// LibreOffice writes its save into "lu<process id><random>.tmp" and renames that over the document.
bool IsOfficeTemporaryFile(const QString& name)
{
    const QString thePrefix = QStringLiteral("lu");
    const QString theSuffix = QStringLiteral(".tmp");
    if (name.size() <= thePrefix.size() + theSuffix.size() || !name.startsWith(thePrefix)
        || !name.endsWith(theSuffix) || !IsAsciiDigit(name.at(thePrefix.size())))
        return false;
    const QStringView theMiddle =
        QStringView(name).mid(thePrefix.size(), name.size() - thePrefix.size() - theSuffix.size());
    return std::all_of(theMiddle.begin(), theMiddle.end(), IsAsciiLetterOrDigit);
}

// Vim's and nano's ".report.doc.swp" (".swo" down to ".swa" when that is taken), Kate's
// ".report.doc.kate-swp".
bool IsSwapFile(const QString& name)
{
    if (!name.startsWith(QLatin1Char('.')))
        return false;
    const QLatin1String theKateSuffix(".kate-swp");
    if (name.size() > theKateSuffix.size() + 1 && name.endsWith(theKateSuffix))
        return true;
    // "." and at least one character before ".sw" and its letter.
    const int theSuffixStart = name.size() - 4;
    if (theSuffixStart < 2 || QStringView(name).mid(theSuffixStart, 3) != QLatin1String(".sw"))
        return false;
    const QChar theLetter = name.at(theSuffixStart + 3);
    return theLetter >= QLatin1Char('a') && theLetter <= QLatin1Char('p');
}

// GIO's ".goutputstream-XXXXXX".
bool IsDesktopSaveFile(const QString& name)
{
    return name.startsWith(QLatin1String(".goutputstream-"));
}

// Editors' backups "report.doc~" and autosaves "#report.doc#", Microsoft Office's owner files
// "~$report.doc", JetBrains' backup "report.doc___jb_old___".
bool IsBackupOrAutosave(const QString& name)
{
    if (name.endsWith(QLatin1Char('~')) || name.startsWith(QLatin1String("~$")))
        return true;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('#')) && name.endsWith(QLatin1Char('#')))
        return true;
    return name.endsWith(QLatin1String("___jb_old___"));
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
    // Hidden names are the programs' (".DS_Store" too), and so is every temporary save file.
    return name.startsWith(QLatin1Char('.')) || IsNeverASave(name) || IsSaveTemporaryFile(name);
}

bool IsNeverASave(const QString& name)
{
    return IsLockOrSwapFile(name) || IsBackupOrAutosave(name) || IsFolderFileOfWindows(name)
           || name == QLatin1String(".DS_Store");
}

bool IsSaveTemporaryFile(const QString& name)
{
    // Microsoft Office's "~WRL0001.tmp".
    if (name.startsWith(QLatin1Char('~')) && name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive))
        return true;
    return IsOfficeTemporaryFile(name) || IsDesktopSaveFile(name)
           || name.endsWith(QLatin1String("___jb_tmp___"));
}

bool IsSaveTemporaryFileOf(const QString& name, const QString& document)
{
    // QSaveFile, where it cannot make an unnamed file: "<document>.XXXXXX".
    constexpr int theRandomSize = 6;
    if (name.size() != document.size() + 1 + theRandomSize || !name.startsWith(document)
        || name.at(document.size()) != QLatin1Char('.'))
        return false;
    const QStringView theRandom = QStringView(name).mid(document.size() + 1);
    return std::all_of(theRandom.begin(), theRandom.end(), IsAsciiLetterOrDigit);
}

bool IsLockOrSwapFile(const QString& name)
{
    if (name.startsWith(QLatin1String("~$")) || name.startsWith(QLatin1String(".#")))
        return true;
    if (name.startsWith(QLatin1String(".~lock.")) && name.endsWith(QLatin1Char('#')))
        return true;
    return IsSwapFile(name);
}

QByteArray OfficeLockNameOf(const QByteArray& name)
{
    return QByteArrayLiteral(".~lock.") + name + '#';
}

}  // namespace ProgramsOwnFiles
