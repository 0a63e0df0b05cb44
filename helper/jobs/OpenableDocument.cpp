#include "helper/jobs/OpenableDocument.h"

#include <QFile>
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

// Data, though the MIME database derives JSON from JavaScript, and that from the executables.
const QString kDataType = QStringLiteral("application/json");

// The Windows file types that run code, as mail programs block them as attachments, and the scripts
// of interpreters that Windows programs register through wine: a Windows loader that the user set up
// (wine's "start") runs them, under whatever type a desktop gives them. Left out are types that are
// no code on either system (an Outlook data file, a temporary file) and those that name documents on
// Linux (Photo CD images).
const QStringList kWindowsCodeSuffixes =
    QStringLiteral(
        "ade adp app application appref-ms asp aspx bas bat bgi cab chm cmd cnt com cpl csh diagcab "
        "exe fxp gadget grp hlp hpj hta htc inf ins isp its jar jnlp js jse ksh lnk mad maf mag mam "
        "maq mar mas mau mav maw mcf mda mdb mde mdt mdw mdz msc msh msh1 msh2 mshxml msh1xml "
        "msh2xml msi msp mst msu ops osd pif pl plg prf prg printerexport ps1 ps1xml ps2 ps2xml psc1 "
        "psc2 psd1 psdm1 py pyc pyo pyw pyz pyzw reg scf scr sct shb shs theme url vb vbe vbp vbs "
        "vhdx vsmacros webpnp website ws wsc wsf wsh xbap xll xnk ahk au3 kix")
        .split(QLatin1Char(' '));

// Of the types mail programs block, those that are documents on Linux but run where Windows opens
// them: certificates Windows installs, playlists, Access shortcuts (MATLAB data on Linux), disk images
// (VHDL sources), Visio workspaces. Refused only under a type that wine registered.
const QStringList kWindowsCodeSuffixesUnderWine =
    QStringLiteral("cer crt der asx mat vhd vsw").split(QLatin1Char(' '));

// The types wine registers for the Windows extensions it opens ("wine start /ProgIDOpen <class>"): a
// document of such a type opens in the Windows program registered for it.
const QString kWineExtensionTypes = QStringLiteral("application/x-wine-extension-");

// The DOS header of a PE file, and where in it the offset of the PE header stands.
constexpr qint64 kDosHeaderBytes = 64;
constexpr int kPeOffsetAt = 0x3C;

bool IsProgramType(const QMimeType& type)
{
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

}  // namespace

QString NotADocumentReason(const QString& path)
{
    const QFileInfo theInfo(path);
    if (!theInfo.isFile())
        return QStringLiteral("it is not a file");
    if (theInfo.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser))
        return QStringLiteral("it is executable");
    const QMimeDatabase theDatabase;
    // The type a desktop gives the file (the shared MIME database's rule): its name when that names one
    // type, its content only where the name does not decide. A document whose first bytes look like a
    // program ("MZ" in a text, 83 01 before a PDF) opens as the document its name says.
    const QMimeType theNamed = theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchExtension);
    // Windows programs are known by their suffix, whatever type a desktop gives it.
    const QString theSuffix = theInfo.suffix();
    if (kWindowsCodeSuffixes.contains(theSuffix, Qt::CaseInsensitive))
        return ProgramReason(QLatin1Char('.') + theSuffix);
    for (const QMimeType& theType :
         {theNamed, theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchDefault)}) {
        if (theType.name().startsWith(kWineExtensionTypes)) {
            if (kWindowsCodeSuffixesUnderWine.contains(theSuffix, Qt::CaseInsensitive))
                return ProgramReason(QLatin1Char('.') + theSuffix);
        } else if (IsProgramType(theType)) {
            return ProgramReason(theType.name());
        }
    }
    // A real program under a document's name: a desktop that judges files by their content (xdg-open
    // without a desktop of its own) would take it for one.
    const QMimeType theContent = theDatabase.mimeTypeForFile(theInfo, QMimeDatabase::MatchContent);
    if (IsProgramType(theContent) && IsExecutableFormat(path))
        return ProgramReason(theContent.name());
    return QString();
}
