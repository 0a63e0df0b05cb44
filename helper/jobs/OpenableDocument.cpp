#include "helper/jobs/OpenableDocument.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

namespace {

// Types that a desktop would run rather than show. Their subtypes count too.
const QStringList kProgramTypes = {
    QStringLiteral("application/x-executable"),
    QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),
    QStringLiteral("application/x-object"),
    QStringLiteral("application/x-desktop"),
    QStringLiteral("application/x-shellscript"),
    QStringLiteral("application/x-csh"),
    QStringLiteral("application/x-perl"),
    QStringLiteral("application/x-ruby"),
    QStringLiteral("application/x-php"),
    QStringLiteral("text/x-python"),
    QStringLiteral("text/x-python3"),
    QStringLiteral("application/x-java-archive"),
    QStringLiteral("application/x-java-jnlp-file"),
    QStringLiteral("application/vnd.appimage"),
    QStringLiteral("application/x-ms-dos-executable"),
    QStringLiteral("application/x-msdownload"),
    QStringLiteral("application/x-msi"),
    QStringLiteral("application/x-ms-shortcut"),
    QStringLiteral("application/x-bat"),
    QStringLiteral("application/x-deb"),
    QStringLiteral("application/x-rpm"),
    QStringLiteral("application/x-apple-diskimage"),
    QStringLiteral("application/vnd.flatpak.ref"),
    QStringLiteral("application/vnd.flatpak"),
    QStringLiteral("application/x-executable-script"),
};

bool IsProgramType(const QMimeType& type)
{
    for (const QString& theProgram : kProgramTypes) {
        if (type.inherits(theProgram))
            return true;
    }
    return false;
}

}  // namespace

QString NotADocumentReason(const QString& path)
{
    const QFileInfo theInfo(path);
    if (!theInfo.isFile())
        return QStringLiteral("it is not a file");
    if (theInfo.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser))
        return QStringLiteral("it is executable");
    const QMimeDatabase theDatabase;
    // The name and the content each decide how some desktop would treat the file.
    for (const QMimeType& theType : {theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchExtension),
                                     theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchContent)}) {
        if (IsProgramType(theType))
            return QStringLiteral("it is a program, launcher or script (%1)").arg(theType.name());
    }
    return QString();
}
