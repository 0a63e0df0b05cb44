#include "helper/jobs/OpenableDocument.h"

#include "helper/files/DesktopApplications.h"
#include "helper/files/DesktopCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

namespace {

// Types that a desktop would run rather than show. Their subtypes count too (a desktop entry's: see
// kLauncherType).
const QStringList kProgramTypes = {
    QStringLiteral("application/x-executable"),
    QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),
    QStringLiteral("application/x-object"),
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

// A desktop entry, which a desktop may run; a theme's index file derives from its type and is none.
const QString kLauncherType = QStringLiteral("application/x-desktop");

// Data, though the MIME database derives JSON from JavaScript, and that from the executables.
const QString kDataType = QStringLiteral("application/json");

// Programs, scripts and shortcuts, refused whatever opens them: the Windows file types that run code
// or start it, as mail programs block them as attachments, and the scripts of interpreters that the
// desktop or Windows programs through wine register (Ruby, Tcl, Lua, Perl, R, Node, PowerShell).
const QStringList kProgramSuffixes =
    QStringLiteral(
        "app application appref-ms bat cmd com cpl csh exe fxp hta htc jar jnlp js jse ksh lnk msh msh1 "
        "msh2 mshxml msh1xml msh2xml msi msp mst msu pif pl prg ps1 ps1xml ps2 ps2xml psc1 psc2 psd1 psdm1 "
        "psm1 py pyc pyo pyw pyz pyzw scf scr sct shb shs url vb vbe vbs website ws wsc wsf wsh xbap xll "
        "xnk ahk au3 kix rbw tcl tk wlua plx r cjs")
        .split(QLatin1Char(' '));

// Documents that Windows acts on when it opens them (regedit imports a .reg, the help viewer runs a
// .chm's scripts, Access a database's macros), as mail programs block them: code only where the
// application the desktop starts for them is a Windows loader. Elsewhere an editor, a viewer or an
// archive manager opens them. With them the documents of Linux whose suffixes Windows reads as such
// (certificates it installs, playlists, Access shortcuts, disk images, Visio workspaces). Left out are
// types that are no code on either system (an Outlook data file, a temporary file, Photo CD images).
const QStringList kWindowsDocumentSuffixes =
    QStringLiteral(
        "ade adp asp aspx bas bgi cab chm cnt diagcab gadget grp hlp hpj inf ins isp its mad maf mag mam "
        "maq mar mas mat mau mav maw mcf mda mdb mde mdt mdw mdz msc ops osd plg prf printerexport reg "
        "theme vbp vhdx vsmacros webpnp cer crt der asx vhd vsw")
        .split(QLatin1Char(' '));

// The DOS header of a PE file, and where in it the offset of the PE header stands.
constexpr qint64 kDosHeaderBytes = 64;
constexpr int kPeOffsetAt = 0x3C;

bool IsProgramType(const QMimeType& type)
{
    if (type.name() == kLauncherType)
        return true;
    if (type.inherits(kDataType))
        return false;
    for (const QString& theProgram : kProgramTypes) {
        if (type.inherits(theProgram))
            return true;
    }
    return false;
}

// Whether the file is a program the system or a Windows loader runs: an ELF file, or a PE file (an
// "MZ" header whose offset at 0x3C leads to "PE\0\0"). Two bytes "MZ" alone are no program.
bool IsExecutableFormat(const QString& path)
{
    QFile theFile(path);
    if (!theFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray theHead = theFile.read(kDosHeaderBytes);
    if (theHead.startsWith("\x7f"
                           "ELF"))
        return true;
    if (!theHead.startsWith("MZ") || theHead.size() < kDosHeaderBytes)
        return false;
    const auto* theOffset = reinterpret_cast<const unsigned char*>(theHead.constData() + kPeOffsetAt);
    const quint32 thePe = theOffset[0] | theOffset[1] << 8 | theOffset[2] << 16 | quint32(theOffset[3]) << 24;
    return theFile.seek(thePe) && theFile.read(4) == QByteArray("PE\0\0", 4);
}

// What is run, named by its suffix or its type.
QString ProgramReason(const QString& what)
{
    return QStringLiteral("it is a program, launcher or script (%1)").arg(what);
}

// Whether the application the desktop would start for a file of this type runs it: an interpreter or
// a launcher that gets it, or a Windows loader where Windows would act on it. Empty when it does not
// (or there is none), else why.
QString RunningApplicationReason(const QMimeType& type, const QString& suffix)
{
    DesktopApplication theApplication;
    if (!DefaultApplicationForType(type, theApplication))
        return QString();
    const FileHandling theHandling = HandlingOfCommand(theApplication.exec);
    const bool theWindowsDocument = kWindowsDocumentSuffixes.contains(suffix, Qt::CaseInsensitive);
    // Where a shell's script gets the file and what it starts cannot be told, a Windows document is
    // taken to reach a Windows loader; a plain document still opens.
    if (theHandling.kind == FileHandling::Kind::kUnclear && theWindowsDocument)
        return QStringLiteral("the application the desktop would start for it may run it (%1, %2)")
            .arg(theHandling.program, theApplication.id);
    const bool theRuns = theHandling.kind == FileHandling::Kind::kRuns
                         || (theHandling.kind == FileHandling::Kind::kWindowsLoader && theWindowsDocument);
    if (!theRuns)
        return QString();
    return QStringLiteral("the application the desktop would start for it runs it (%1, %2)")
        .arg(theHandling.program, theApplication.id);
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
    const QString theSuffix = theInfo.suffix();
    if (kProgramSuffixes.contains(theSuffix, Qt::CaseInsensitive))
        return ProgramReason(QLatin1Char('.') + theSuffix);
    // The type a desktop gives the file (the shared MIME database's rule): its name when that names one
    // type, its content only where the name does not decide. A document whose first bytes look like a
    // program ("MZ" in a text, 83 01 before a PDF) opens as the document its name says.
    QList<QMimeType> theTypes = {theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchExtension)};
    const QMimeType theDefault = theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchDefault);
    if (theDefault != theTypes.first())
        theTypes << theDefault;
    for (const QMimeType& theType : theTypes) {
        if (IsProgramType(theType))
            return ProgramReason(theType.name());
    }
    // What the desktop would do with it: look-ups in its lists of applications, not in the file.
    for (const QMimeType& theType : theTypes) {
        const QString theReason = RunningApplicationReason(theType, theSuffix);
        if (!theReason.isEmpty())
            return theReason;
    }
    // A real program under a document's name: a desktop that judges files by their content (xdg-open
    // without a desktop of its own) would take it for one.
    const QMimeType theContent = theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchContent);
    if (IsProgramType(theContent) && IsExecutableFormat(path))
        return ProgramReason(theContent.name());
    return QString();
}
