#pragma once

#include "crashreporter/ftp/GNFtpItem.h"
#include "foundation/core/GTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

class GNFtpConnectionImp;
class GNFtpConnectionLog;
class GProgressor;

// The record ConnectWithSettings takes.
struct GNFtpConnectionSettings {
    QString user;
    QString password;  // not used by the key log-on
    QString host;
    QString protocol;  // "FTP", "FTPS" or "SFTP", compared exactly
    int32 port = 21;
    bool passive = true;                // for "FTP" and "FTPS"
    int32 timeout = 30;                 // seconds
    bool acceptAnyCertificate = false;  // for "FTPS"
    bool useSystemSecurity = false;     // its negation goes to SetUseInternalSecurityAPI
    QString authentication;             // "Public key" selects the key log-on for "SFTP"
    int32 keyKind = 0;
    QString keyFile;
    QString passphrase;
};

// The Qt-side interface of an FTP connection.
class GNIFtpConnectionQt {
public:
    virtual ~GNIFtpConnectionQt() = default;
    virtual void SetOption(int inOption, const QString& inValue) = 0;
    virtual bool IsConnected() = 0;
    virtual void Connect(const QString& inHost, const QString& inUser, const QString& inPassword,
                         int inTimeout, int inPort) = 0;
    virtual void ConnectWithSettings(const GNFtpConnectionSettings& inSettings) = 0;
    virtual void LogOff() = 0;
    virtual int SetPassive(bool inPassive) = 0;
    virtual void Interrupt() = 0;
    virtual void ListFolder(const QByteArray& inPath, QList<GNFtpItem>& ioItems) = 0;
    virtual void ListFolder(const QByteArray& inPath, GNFtpItemCallback* inCallback) = 0;
    virtual void SetFirewall(uint8 inKind, const QString& inHost, const QString& inUser,
                             const QString& inPassword, uint16 inPort) = 0;
    virtual int64 GetFolderSize(const QByteArray& inPath) = 0;
    virtual void DeleteItem(const QByteArray& inPath, bool inWithAppleDouble) = 0;
    virtual void DeleteFile(const QByteArray& inPath, bool inWithAppleDouble) = 0;
    virtual void DeleteFolder(const QByteArray& inPath, bool inWithAppleDouble) = 0;
    virtual void RemoveFolder(const QByteArray& inPath) = 0;
    virtual void Rename(const QByteArray& inPath, const QByteArray& inNewName) = 0;
    virtual void MakeFolder(const QByteArray& inPath) = 0;
    virtual void Upload(const QByteArray& inRemotePath, const QString& inLocalFile) = 0;
    virtual void UploadWithProgress(const QByteArray& inRemote, const QString& inLocalFile,
                                    GProgressor* inProgressor) = 0;
    virtual void Download(const QByteArray& inRemotePath, const QString& inLocalFile, bool inOverwrite) = 0;
    virtual void DownloadToUniqueFile(const QByteArray& inRemotePath, const QString& inLocalFolder,
                                      QString& outCreatedFile) = 0;
    virtual void DownloadToFolder(const QByteArray& inRemotePath, const QString& inLocalFolder,
                                  QString& ioFileName, bool inOverwrite) = 0;
    virtual void DownloadWithProgress(const QByteArray& inRemotePath, const QString& inLocalFile,
                                      GProgressor* inProgressor) = 0;
    virtual bool IsFile(const QByteArray& inPath) = 0;
    virtual bool IsFolder(const QByteArray& inPath) = 0;
    virtual bool IsEmptyFolder(const QByteArray& inPath) = 0;
    virtual bool Exists(const QByteArray& inPath) = 0;
    virtual void SetCurrentFolder(const QByteArray& inPath) = 0;
    virtual QByteArray GetCurrentFolder() = 0;
    virtual void SetProgressor(GProgressor* inProgressor) = 0;
    virtual void FinishProgress() = 0;
    virtual void AddLog(GNFtpConnectionLog* inLog) = 0;
    virtual void RemoveLog(GNFtpConnectionLog* inLog) = 0;
    virtual void SetUseWindowsMessages(bool inOn) = 0;
    virtual void SetUseInternalSecurityAPI(bool inOn) = 0;
    virtual int GetServerType() = 0;
    virtual int64 GetFileSize(const QByteArray& inPath) = 0;
    virtual void SetTextOption1(const QByteArray& inText) = 0;
    virtual void SetTextOption2(const QByteArray& inText) = 0;
    virtual void SetTextOption3(const QByteArray& inText) = 0;
    virtual void SetTextOption4(const QByteArray& inText) = 0;
    virtual void SetTextOption5(const QByteArray& inText) = 0;
    virtual void SetSSLEnabledProtocols(int inProtocols) = 0;
    virtual void SetSSLEnabledCipherSuites(const QByteArray& inSuites) = 0;
    virtual void SetAcceptAnyCertificate(bool inAccept) = 0;
};

// The FTP connection handle of Qt code: Qt texts in, the FTP library's byte texts and paths out,
// every operation forwarded to an implementation made by the FTP library's factory. QString
// arguments travel as UTF-8; QByteArray arguments (remote paths and names) byte for byte; local
// paths unchanged for uploads and composed (NFC) for downloads. Failures are the implementation's
// GNException, passed on unchanged.
//
// One thread drives a handle; IsConnected and Interrupt may be called from another while an
// operation runs (Interrupt makes it fail with GNErrorID::kOperationAborted).
class GNFtpConnectionQt : public GNIFtpConnectionQt {
public:
    enum ServerType { kFTP = 0, kFTPS = 2 };

    // Throws GNErrorID::kUnsupportedServerType for another server type or without a factory
    // (GNFtpInitialize), and GNErrorID::kCannotLoadIPWorksFramework when the kit library cannot be
    // opened.
    explicit GNFtpConnectionQt(int inServerType);
    // Deletes the implementation, which logs off a connection still open.
    ~GNFtpConnectionQt() override;
    GNFtpConnectionQt(const GNFtpConnectionQt&) = delete;
    GNFtpConnectionQt& operator=(const GNFtpConnectionQt&) = delete;

    void SetOption(int inOption, const QString& inValue) override;
    bool IsConnected() override;
    void Connect(const QString& inHost, const QString& inUser, const QString& inPassword, int inTimeout,
                 int inPort) override;
    void ConnectWithSettings(const GNFtpConnectionSettings& inSettings) override;
    void LogOff() override;
    int SetPassive(bool inPassive) override;
    void Interrupt() override;
    // Appends to ioItems, which is not cleared first.
    void ListFolder(const QByteArray& inPath, QList<GNFtpItem>& ioItems) override;
    void ListFolder(const QByteArray& inPath, GNFtpItemCallback* inCallback) override;
    void SetFirewall(uint8 inKind, const QString& inHost, const QString& inUser, const QString& inPassword,
                     uint16 inPort) override;
    int64 GetFolderSize(const QByteArray& inPath) override;
    void DeleteItem(const QByteArray& inPath, bool inWithAppleDouble) override;
    void DeleteFile(const QByteArray& inPath, bool inWithAppleDouble) override;
    void DeleteFolder(const QByteArray& inPath, bool inWithAppleDouble) override;
    void RemoveFolder(const QByteArray& inPath) override;
    void Rename(const QByteArray& inPath, const QByteArray& inNewName) override;
    void MakeFolder(const QByteArray& inPath) override;
    // From the start of the local file.
    void Upload(const QByteArray& inRemotePath, const QString& inLocalFile) override;
    void UploadWithProgress(const QByteArray& inRemote, const QString& inLocalFile,
                            GProgressor* inProgressor) override;
    void Download(const QByteArray& inRemotePath, const QString& inLocalFile, bool inOverwrite) override;
    // outCreatedFile is set only when the download succeeds.
    void DownloadToUniqueFile(const QByteArray& inRemotePath, const QString& inLocalFolder,
                              QString& outCreatedFile) override;
    // ioFileName (its control characters made "_") becomes the full local path of the file the
    // download writes (composed, as every download's path), also when the download fails. A name that is
    // empty, "." or "..", or holds a "/", is refused (GNErrorID::kInvalidFileName): a name from a listing
    // never leads outside the folder.
    void DownloadToFolder(const QByteArray& inRemotePath, const QString& inLocalFolder, QString& ioFileName,
                          bool inOverwrite) override;
    void DownloadWithProgress(const QByteArray& inRemotePath, const QString& inLocalFile,
                              GProgressor* inProgressor) override;
    bool IsFile(const QByteArray& inPath) override;
    bool IsFolder(const QByteArray& inPath) override;
    bool IsEmptyFolder(const QByteArray& inPath) override;
    bool Exists(const QByteArray& inPath) override;
    void SetCurrentFolder(const QByteArray& inPath) override;
    QByteArray GetCurrentFolder() override;
    void SetProgressor(GProgressor* inProgressor) override;
    void FinishProgress() override;
    void AddLog(GNFtpConnectionLog* inLog) override;
    void RemoveLog(GNFtpConnectionLog* inLog) override;
    void SetUseWindowsMessages(bool inOn) override;
    void SetUseInternalSecurityAPI(bool inOn) override;
    int GetServerType() override;
    int64 GetFileSize(const QByteArray& inPath) override;
    void SetTextOption1(const QByteArray& inText) override;
    void SetTextOption2(const QByteArray& inText) override;
    void SetTextOption3(const QByteArray& inText) override;
    void SetTextOption4(const QByteArray& inText) override;
    void SetTextOption5(const QByteArray& inText) override;
    void SetSSLEnabledProtocols(int inProtocols) override;
    void SetSSLEnabledCipherSuites(const QByteArray& inSuites) override;
    void SetAcceptAnyCertificate(bool inAccept) override;

private:
    GNFtpConnectionImp* mImp = nullptr;
};
