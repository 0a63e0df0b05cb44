/*
 * Implements GNFtpConnectionQt as the owner of a factory-made engine: the constructor picks the
 * engine by server type, and nearly every method converts its QString or QByteArray arguments into
 * GBuffer or GPathName and forwards them to the engine unchanged. Local files go through
 * QStringToGPathName, with a flag that differs between uploads and downloads. Only
 * ConnectWithSettings and DownloadToFolder add logic of their own: the first applies protocol
 * options before connecting, the second cleans and checks a file name before downloading. Engine
 * exceptions pass through untouched.
 */
#include "crashreporter/ftp/GNFtpConnectionQt.h"

#include "crashreporter/ftp/GNFtpConnectionImp.h"
#include "crashreporter/ftp/GNFtpFactory.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "helper/text/TextTidying.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/support/QtConversions.h"

#include <QFileInfo>

namespace {

// Adapts the engine's per-item callback to a QList: items are appended in the order they arrive,
// and anything already in the list is kept.
class FtpItemCollector : public GNFtpItemCallback {
public:
    explicit FtpItemCollector(QList<GNFtpItem>& ioItems) : mItems(ioItems) {}
    void OnItem(const GNFtpItem& inItem) override { mItems.append(inItem); }

private:
    // Held by reference, so the collector must not outlive the list; ListFolder keeps both alive
    // for just one call.
    QList<GNFtpItem>& mItems;
};

GBuffer Text(const QString& inText)
{
    return QStringToGBuffer(inText);
}

GBuffer Bytes(const QByteArray& inBytes)
{
    return QByteArrayToGBuffer(inBytes);
}

// The flag is false for paths an upload reads and true for paths a download writes;
// DownloadToFolder reports the download form back to its caller, so the two must stay apart.
GPathName UploadPath(const QString& inPath)
{
    return QStringToGPathName(inPath, false);
}

GPathName DownloadPath(const QString& inPath)
{
    return QStringToGPathName(inPath, true);
}

// A file name that stays inside the folder it is put in.
bool IsPlainFileName(const QString& inName)
{
    // Rejects an empty name, "." and "..", and any slash or NUL, so "../x" and "a/b" fail while
    // "report.txt" passes.
    return !inName.isEmpty() && inName != QLatin1String(".") && inName != QLatin1String("..")
           && !inName.contains(QLatin1Char('/')) && !inName.contains(QChar(0));
}

}  // namespace

// Only kFTP and kFTPS get an engine, and Create receives true only for kFTPS; any other type, a
// missing factory or a null engine all end in kUnsupportedServerType.
GNFtpConnectionQt::GNFtpConnectionQt(int inServerType)
{
    GNFtpFactory* factory = GNFtpGetFactory();
    if ((inServerType == kFTP || inServerType == kFTPS) && factory != nullptr)
        mImp = factory->Create(inServerType == kFTPS);
    // Throwing here leaves no object behind, so every other method may use mImp without a null
    // check.
    if (mImp == nullptr)
        throw GNException(GNErrorID::kUnsupportedServerType);
}

GNFtpConnectionQt::~GNFtpConnectionQt()
{
    delete mImp;
}

void GNFtpConnectionQt::SetOption(int inOption, const QString& inValue)
{
    mImp->SetOption(inOption, Text(inValue));
}

bool GNFtpConnectionQt::IsConnected()
{
    return mImp->IsConnected();
}

void GNFtpConnectionQt::Connect(const QString& inHost, const QString& inUser, const QString& inPassword,
                                int inTimeout, int inPort)
{
    mImp->Connect(Text(inHost), Text(inUser), Text(inPassword), inTimeout, inPort);
}

// All options are set before any connect call: passive mode for FTP and FTPS, certificate
// acceptance for FTPS only, and the internal security API for FTPS and SFTP as the inverse of
// useSystemSecurity. Protocol names match exactly, so "ftp" in lower case sets no option but still
// connects by password.
void GNFtpConnectionQt::ConnectWithSettings(const GNFtpConnectionSettings& inSettings)
{
    const QString& protocol = inSettings.protocol;
    const bool ftp = protocol == QLatin1String("FTP");
    const bool ftps = protocol == QLatin1String("FTPS");
    const bool sftp = protocol == QLatin1String("SFTP");
    if (ftp || ftps)
        SetPassive(inSettings.passive);
    if (ftps)
        SetAcceptAnyCertificate(inSettings.acceptAnyCertificate);
    if (ftps || sftp)
        SetUseInternalSecurityAPI(!inSettings.useSystemSecurity);
    // Key authentication connects only when the key file exists; if it does not, the method
    // returns without connecting and without an error, and the password path is never tried.
    if (sftp && inSettings.authentication == QLatin1String("Public key")) {
        if (QFileInfo::exists(inSettings.keyFile))
            mImp->ConnectWithKey(Text(inSettings.host), Text(inSettings.user), inSettings.keyKind,
                                 Text(inSettings.keyFile), Text(inSettings.passphrase), inSettings.timeout,
                                 inSettings.port);
        return;
    }
    Connect(inSettings.host, inSettings.user, inSettings.password, inSettings.timeout, inSettings.port);
}

void GNFtpConnectionQt::LogOff()
{
    mImp->LogOff();
}

int GNFtpConnectionQt::SetPassive(bool inPassive)
{
    return mImp->SetPassive(inPassive);
}

void GNFtpConnectionQt::Interrupt()
{
    mImp->Interrupt();
}

// The collector lives only for this call, so the engine has to deliver all items before ListFolder
// returns.
void GNFtpConnectionQt::ListFolder(const QByteArray& inPath, QList<GNFtpItem>& ioItems)
{
    FtpItemCollector collector(ioItems);
    mImp->ListFolder(Bytes(inPath), &collector);
}

void GNFtpConnectionQt::ListFolder(const QByteArray& inPath, GNFtpItemCallback* inCallback)
{
    mImp->ListFolder(Bytes(inPath), inCallback);
}

void GNFtpConnectionQt::SetFirewall(uint8 inKind, const QString& inHost, const QString& inUser,
                                    const QString& inPassword, uint16 inPort)
{
    mImp->SetFirewall(inKind, Text(inHost), Text(inUser), Text(inPassword), inPort);
}

int64 GNFtpConnectionQt::GetFolderSize(const QByteArray& inPath)
{
    return mImp->GetFolderSize(Bytes(inPath));
}

void GNFtpConnectionQt::DeleteItem(const QByteArray& inPath, bool inWithAppleDouble)
{
    mImp->DeleteItem(Bytes(inPath), inWithAppleDouble);
}

void GNFtpConnectionQt::DeleteFile(const QByteArray& inPath, bool inWithAppleDouble)
{
    mImp->DeleteFile(Bytes(inPath), inWithAppleDouble);
}

void GNFtpConnectionQt::DeleteFolder(const QByteArray& inPath, bool inWithAppleDouble)
{
    mImp->DeleteFolder(Bytes(inPath), inWithAppleDouble);
}

void GNFtpConnectionQt::RemoveFolder(const QByteArray& inPath)
{
    mImp->RemoveFolder(Bytes(inPath));
}

void GNFtpConnectionQt::Rename(const QByteArray& inPath, const QByteArray& inNewName)
{
    mImp->Rename(Bytes(inPath), Bytes(inNewName));
}

void GNFtpConnectionQt::MakeFolder(const QByteArray& inPath)
{
    mImp->MakeFolder(Bytes(inPath));
}

void GNFtpConnectionQt::Upload(const QByteArray& inRemotePath, const QString& inLocalFile)
{
    // No offset other than 0 can be reached through this handle.
    mImp->Upload(Bytes(inRemotePath), UploadPath(inLocalFile), 0);
}

void GNFtpConnectionQt::UploadWithProgress(const QByteArray& inRemote, const QString& inLocalFile,
                                           GProgressor* inProgressor)
{
    mImp->UploadWithProgress(Bytes(inRemote), UploadPath(inLocalFile), inProgressor);
}

void GNFtpConnectionQt::Download(const QByteArray& inRemotePath, const QString& inLocalFile, bool inOverwrite)
{
    mImp->Download(Bytes(inRemotePath), DownloadPath(inLocalFile), inOverwrite);
}

void GNFtpConnectionQt::DownloadToUniqueFile(const QByteArray& inRemotePath, const QString& inLocalFolder,
                                             QString& outCreatedFile)
{
    // The engine fills a GPathName that is converted back afterwards; if the engine throws,
    // outCreatedFile keeps its old value.
    GPathName created;
    mImp->DownloadToUniqueFile(Bytes(inRemotePath), DownloadPath(inLocalFolder), created);
    outCreatedFile = GPathNameToQString(created);
}

void GNFtpConnectionQt::DownloadToFolder(const QByteArray& inRemotePath, const QString& inLocalFolder,
                                         QString& ioFileName, bool inOverwrite)
{
    // ioFileName is overwritten with the full path before the name check, so even on
    // kInvalidFileName the caller sees the composed path. If cleaning leaves an empty name, ".",
    // "..", a slash or a NUL, the check throws before any network call.
    const QString name = SanitizeFileName(ioFileName);
    // The cleaned name is decomposed and a download composes its path: the caller gets the path of
    // the file that is written.
    ioFileName = GPathNameToQString(DownloadPath(inLocalFolder + QLatin1Char('/') + name));
    if (!IsPlainFileName(name))
        throw GNException(GNErrorID::kInvalidFileName);
    Download(inRemotePath, ioFileName, inOverwrite);
}

void GNFtpConnectionQt::DownloadWithProgress(const QByteArray& inRemotePath, const QString& inLocalFile,
                                             GProgressor* inProgressor)
{
    mImp->DownloadWithProgress(Bytes(inRemotePath), DownloadPath(inLocalFile), inProgressor);
}

bool GNFtpConnectionQt::IsFile(const QByteArray& inPath)
{
    return mImp->IsFile(Bytes(inPath));
}

bool GNFtpConnectionQt::IsFolder(const QByteArray& inPath)
{
    return mImp->IsFolder(Bytes(inPath));
}

bool GNFtpConnectionQt::IsEmptyFolder(const QByteArray& inPath)
{
    return mImp->IsEmptyFolder(Bytes(inPath));
}

bool GNFtpConnectionQt::Exists(const QByteArray& inPath)
{
    return mImp->Exists(Bytes(inPath));
}

void GNFtpConnectionQt::SetCurrentFolder(const QByteArray& inPath)
{
    mImp->SetCurrentFolder(Bytes(inPath));
}

QByteArray GNFtpConnectionQt::GetCurrentFolder()
{
    // The engine's folder bytes are handed back without decoding.
    return GBufferToQByteArray(mImp->GetCurrentFolder());
}

void GNFtpConnectionQt::SetProgressor(GProgressor* inProgressor)
{
    mImp->SetProgressor(inProgressor);
}

void GNFtpConnectionQt::FinishProgress()
{
    mImp->FinishProgress();
}

void GNFtpConnectionQt::AddLog(GNFtpConnectionLog* inLog)
{
    mImp->AddLog(inLog);
}

void GNFtpConnectionQt::RemoveLog(GNFtpConnectionLog* inLog)
{
    mImp->RemoveLog(inLog);
}

void GNFtpConnectionQt::SetUseWindowsMessages(bool inOn)
{
    mImp->SetUseWindowsMessages(inOn);
}

void GNFtpConnectionQt::SetUseInternalSecurityAPI(bool inOn)
{
    mImp->SetUseInternalSecurityAPI(inOn);
}

int GNFtpConnectionQt::GetServerType()
{
    return mImp->GetServerType();
}

int64 GNFtpConnectionQt::GetFileSize(const QByteArray& inPath)
{
    return mImp->GetFileSize(Bytes(inPath));
}

void GNFtpConnectionQt::SetTextOption1(const QByteArray& inText)
{
    mImp->SetTextOption1(Bytes(inText));
}

void GNFtpConnectionQt::SetTextOption2(const QByteArray& inText)
{
    mImp->SetTextOption2(Bytes(inText));
}

void GNFtpConnectionQt::SetTextOption3(const QByteArray& inText)
{
    mImp->SetTextOption3(Bytes(inText));
}

void GNFtpConnectionQt::SetTextOption4(const QByteArray& inText)
{
    mImp->SetTextOption4(Bytes(inText));
}

void GNFtpConnectionQt::SetTextOption5(const QByteArray& inText)
{
    mImp->SetTextOption5(Bytes(inText));
}

void GNFtpConnectionQt::SetSSLEnabledProtocols(int inProtocols)
{
    mImp->SetSSLEnabledProtocols(inProtocols);
}

void GNFtpConnectionQt::SetSSLEnabledCipherSuites(const QByteArray& inSuites)
{
    mImp->SetSSLEnabledCipherSuites(Bytes(inSuites));
}

// ConnectWithSettings calls this only for FTPS; a direct call forwards the flag regardless of
// protocol.
void GNFtpConnectionQt::SetAcceptAnyCertificate(bool inAccept)
{
    mImp->SetAcceptAnyCertificate(inAccept);
}
