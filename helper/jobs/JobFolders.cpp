#include "helper/jobs/JobFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace JobFolders {

QString DownloadFolder()
{
    // The XDG documents folder stands for the user's Documents.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
           + QStringLiteral("/VelmoraTravokDocuments");
}

QString NameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("it is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("it names a folder itself");
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("it holds a path separator");
        if (c.unicode() == 0 || c.category() == QChar::Other_Control)
            return QStringLiteral("it holds a control character");
    }
    return QString();
}

namespace {

// The name as a message can show it: control characters and halves of characters as U+FFFD.
QString PrintableName(const QString& name)
{
    QString thePrintable = name;
    for (int i = 0; i < thePrintable.size(); ++i) {
        const QChar c = thePrintable.at(i);
        if (c.isHighSurrogate() && i + 1 < thePrintable.size() && thePrintable.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.unicode() == 0 || c.category() == QChar::Other_Control || c.isSurrogate())
            thePrintable[i] = QChar::ReplacementCharacter;
    }
    return thePrintable;
}

[[noreturn]] void RefuseName(const QString& what, const QString& name, const QString& problem)
{
    throw std::runtime_error(
        QStringLiteral("Invalid job %1 \"%2\": %3").arg(what, PrintableName(name), problem).toStdString());
}

}  // namespace

void CheckName(const QString& what, const QString& name)
{
    const QString theProblem = NameProblem(name);
    if (!theProblem.isEmpty())
        RefuseName(what, name, theProblem);
}

namespace {

// Longer texts after the last dot are no extension a program would know the file by.
constexpr int kExtensionBytes = 32;

int Utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// The longest start of the text, of whole characters (grapheme clusters), within maxBytes of UTF-8.
QString StartWithin(const QString& text, int maxBytes)
{
    QTextBoundaryFinder theBoundaries(QTextBoundaryFinder::Grapheme, text);
    int theKept = 0;
    for (int theNext = theBoundaries.toNextBoundary(); theNext > 0;
         theNext = theBoundaries.toNextBoundary()) {
        if (Utf8Size(text.left(theNext)) > maxBytes)
            break;
        theKept = theNext;
    }
    return text.left(theKept);
}

// The name's extension with its dot, when it has one short enough to be an extension.
QString ExtensionOf(const QString& name)
{
    const int theDot = name.lastIndexOf(QLatin1Char('.'));
    const QString theExtension = theDot > 0 ? name.mid(theDot) : QString();
    return Utf8Size(theExtension) <= kExtensionBytes ? theExtension : QString();
}

QString CutNameWithin(const QString& name, int maxBytes)
{
    const QString theExtension = ExtensionOf(name);
    if (!theExtension.isEmpty()) {
        const QString theStart =
            StartWithin(name.chopped(theExtension.size()), maxBytes - Utf8Size(theExtension));
        if (!theStart.isEmpty())
            return theStart + theExtension;
    }
    return StartWithin(name, maxBytes);
}

// The name, or its start with its extension, within maxBytes; empty when what fits names no item
// (".", "..": a dot and one character too long for the rest).
QString NameWithin(const QString& name, int maxBytes)
{
    if (Utf8Size(name) <= maxBytes)
        return name;
    const QString theCut = CutNameWithin(name, maxBytes);
    return NameProblem(theCut).isEmpty() ? theCut : QString();
}

// The first download of a job is named by its id, which leaves 8 bytes of a name free (the download's
// hidden name beside it is fitted into a name whatever its length).
constexpr int kJobIdBytes = kFileNameBytes - 8;

}  // namespace

namespace {

void CheckNameWithinJobIdBytes(const QString& what, const QString& name)
{
    CheckName(what, name);
    if (Utf8Size(name) > kJobIdBytes)
        RefuseName(what, name, QStringLiteral("it is longer than %1 bytes").arg(kJobIdBytes));
}

}  // namespace

void CheckJobId(const QString& jobId)
{
    CheckNameWithinJobIdBytes(QStringLiteral("id"), jobId);
    // Half of a character has no UTF-8 form: on disk it reads "?", and ids that differ only there
    // would name one job folder.
    if (!jobId.isValidUtf16())
        RefuseName(QStringLiteral("id"), jobId, QStringLiteral("it is no valid Unicode text"));
}

void CheckSubmittedJobName(const QString& jobName)
{
    CheckNameWithinJobIdBytes(QStringLiteral("name"), jobName);
}

QString FittingFileName(const QString& name, int maxBytes)
{
    return NameWithin(name, maxBytes);
}

namespace {

// A part between dots that programs know a file's kind by: ASCII letters and digits, at least one
// letter ("pdf", "gz", "v2"). A title's words ("J. Doe CV") and numbers ("2024.03.15") are none.
bool IsExtensionPart(const QString& part)
{
    bool theLetter = false;
    for (const QChar c : part) {
        if (c.unicode() >= 0x80 || !c.isLetterOrNumber())
            return false;
        theLetter = theLetter || c.isLetter();
    }
    return theLetter;
}

// The dot-separated parts at the name's end that are extensions ("x.tar.gz" gives ".tar.gz"), never
// the name's first part (a leading dot marks a hidden name, not a suffix); empty when the last part is
// none.
QString WholeSuffixOf(const QString& name)
{
    int theStart = name.size();
    for (int theDot = name.lastIndexOf(QLatin1Char('.')); theDot > 0;
         theDot = name.lastIndexOf(QLatin1Char('.'), theDot - 1)) {
        if (!IsExtensionPart(name.mid(theDot + 1, theStart - theDot - 1)))
            break;
        theStart = theDot;
    }
    return name.mid(theStart);
}

// The last of those parts, with its dot.
QString LastSuffixOf(const QString& name)
{
    const QString theWhole = WholeSuffixOf(name);
    return theWhole.isEmpty() ? QString() : theWhole.mid(theWhole.lastIndexOf(QLatin1Char('.')));
}

bool IsUploadSuffix(const QString& jobId, const QString& suffix)
{
    return suffix.size() > 1 && Utf8Size(jobId + suffix) <= kFileNameBytes;
}

bool HoldsABlank(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// Where no part looks like an extension, a kind the name shows all the same ("bracket.prt.7",
// "archive.7z.001", "model.x_t", "notes.c++"): everything after the first dot, else the last part;
// a part with a blank is a title's words ("Q3. Report").
QString SuffixAfterTheFirstDot(const QString& name)
{
    const int theDot = name.indexOf(QLatin1Char('.'));
    const QString theSuffix = theDot < 0 ? QString() : name.mid(theDot);
    return HoldsABlank(theSuffix) ? QString() : theSuffix;
}

QString SuffixAfterTheLastDot(const QString& name)
{
    const int theDot = name.lastIndexOf(QLatin1Char('.'));
    const QString theSuffix = theDot < 0 ? QString() : name.mid(theDot);
    return HoldsABlank(theSuffix) || theSuffix.contains(QLatin1Char('/')) ? QString() : theSuffix;
}

}  // namespace

QString UploadName(const QString& jobId, const QString& fileName)
{
    const QString theWhole = WholeSuffixOf(fileName);
    const QStringList theSuffixes =
        !theWhole.isEmpty() ? QStringList{theWhole, LastSuffixOf(fileName)}
                            : QStringList{SuffixAfterTheFirstDot(fileName), SuffixAfterTheLastDot(fileName)};
    for (const QString& theSuffix : theSuffixes) {
        if (IsUploadSuffix(jobId, theSuffix))
            return jobId + theSuffix;
    }
    return jobId;
}

namespace {

QString Absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool IsTextBelow(const QString& path, const QString& folder)
{
    const QString theFolder = Absolute(folder) + QLatin1Char('/');
    const QString thePath = Absolute(path);
    return thePath.startsWith(theFolder) && thePath.size() > theFolder.size();
}

// The path with its longest existing leading part resolved through symbolic links.
QString Resolved(const QString& path)
{
    QString theExisting = Absolute(path);
    QString theRest;
    // A link counts as there even when what it names is not: writing through it would create that.
    while (!theExisting.isEmpty() && !QFileInfo::exists(theExisting) && !QFileInfo(theExisting).isSymLink()) {
        const int theSlash = theExisting.lastIndexOf(QLatin1Char('/'));
        if (theSlash <= 0)
            return Absolute(path);
        theRest = theExisting.mid(theSlash) + theRest;
        theExisting.truncate(theSlash);
    }
    // A dangling link has no canonical path: nothing is below it.
    const QString theCanonical = QFileInfo(theExisting).canonicalFilePath();
    return theCanonical.isEmpty() ? QString() : theCanonical + theRest;
}

[[noreturn]] void ThrowFolderNotMade(const QString& folder, const std::error_code& error)
{
    throw std::runtime_error(QStringLiteral("Failed to create folder %1: %2")
                                 .arg(folder, QString::fromLocal8Bit(error.message().c_str()))
                                 .toStdString());
}

}  // namespace

bool IsBelow(const QString& path, const QString& folder)
{
    if (!IsTextBelow(path, folder))
        return false;
    // A link inside may lead elsewhere; the folder itself may be reached through a link.
    return IsTextBelow(Resolved(path), Resolved(folder));
}

void CheckBelowDownloadFolder(const QString& path)
{
    if (!IsBelow(path, DownloadFolder()))
        throw std::runtime_error(QStringLiteral("Refused to use %1: it is not inside the download folder")
                                     .arg(path)
                                     .toStdString());
}

QString MakeHiddenFolder(const QString& folder, const QString& prefix)
{
    const QString thePath = folder + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::Id128);
    CheckBelowDownloadFolder(thePath);
    std::error_code theError;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), theError);
    if (theError)
        ThrowFolderNotMade(folder, theError);
    // A random name: mkdir refuses one that is there, so nothing of another's is ever taken.
    if (::mkdir(QFile::encodeName(thePath).constData(), 0777) != 0)
        ThrowFolderNotMade(thePath, std::error_code(errno, std::generic_category()));
    return thePath;
}

}  // namespace JobFolders
