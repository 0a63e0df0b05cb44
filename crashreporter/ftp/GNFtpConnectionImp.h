/*
 * Declares the abstract engine behind an FTP connection: GNFtpFactory's Create makes one, and
 * GNFtpConnectionQt owns it, converting Qt strings and paths to GBuffer and GPathName before each
 * call. Every operation is pure virtual, so a concrete engine alone defines behaviour, and the
 * interface keeps no state of its own. Options, firewall and security settings are separate calls
 * from Connect.
 */
#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GTypes.h"

// Only pointers to these types are used here, so forward declarations are enough and keep their
// headers out of callers.
class GNFtpConnectionLog;
class GNFtpItemCallback;
class GProgressor;

// The working side of an FTP connection; the Qt handle (GNFtpConnectionQt) forwards every call to
// one. Texts are UTF-8 bytes; a remote path is resolved against the current folder
// (GetCurrentFolder) unless it is absolute. Failures throw GNException with a network message id.
// One thread drives a connection; IsConnected and Interrupt may come from another while it works.
class GNFtpConnectionImp {
public:
    // GNFtpConnectionQt deletes its engine through this base pointer, which needs the virtual
    // destructor to reach the engine's own cleanup.
    virtual ~GNFtpConnectionImp() = default;

    virtual void SetOption(int32 inOption, const GBuffer& inValue) = 0;
    virtual bool IsConnected() = 0;
    // The timeout is passed as given, in seconds; GNFtpConnectionQt forwards host, user and
    // password converted from QString.
    virtual void Connect(const GBuffer& inHost, const GBuffer& inUser, const GBuffer& inPassword,
                         int32 inTimeoutSeconds, int32 inPort) = 0;
    // GNFtpConnectionQt calls this only for SFTP with "Public key" authentication, and only when
    // the key file exists locally.
    virtual void ConnectWithKey(const GBuffer& inHost, const GBuffer& inUser, int32 inKeyKind,
                                const GBuffer& inKeyFile, const GBuffer& inPassphrase, int32 inTimeoutSeconds,
                                int32 inPort) = 0;
    virtual void LogOff() = 0;
    // The kit's result code.
    virtual int32 SetPassive(bool inPassive) = 0;
    virtual void Interrupt() = 0;
    // The receiver is called once per entry; GNFtpConnectionQt's collecting overload appends each
    // one to a list it does not clear first.
    virtual void ListFolder(const GBuffer& inPath, GNFtpItemCallback* inReceiver) = 0;
    virtual void SetFirewall(uint8 inKind, const GBuffer& inHost, const GBuffer& inUser,
                             const GBuffer& inPassword, uint16 inPort) = 0;
    virtual int64 GetFolderSize(const GBuffer& inPath) = 0;
    virtual void DeleteItem(const GBuffer& inPath, bool inWithAppleDouble) = 0;
    virtual void DeleteFile(const GBuffer& inPath, bool inWithAppleDouble) = 0;
    virtual void DeleteFolder(const GBuffer& inPath, bool inWithAppleDouble) = 0;
    virtual void RemoveFolder(const GBuffer& inPath) = 0;
    virtual void Rename(const GBuffer& inPath, const GBuffer& inNewName) = 0;
    virtual void MakeFolder(const GBuffer& inPath) = 0;
    // GNFtpConnectionQt always passes an offset of 0.
    virtual void Upload(const GBuffer& inPath, const GPathName& inLocalFile, int32 inOffset) = 0;
    virtual void UploadWithProgress(const GBuffer& inRemote, const GPathName& inLocalFile,
                                    GProgressor* inProgressor) = 0;
    virtual void Download(const GBuffer& inPath, const GPathName& inLocalFile, bool inOverwrite) = 0;
    // outCreatedFile receives the local file the engine made inside inLocalFolder, which the Qt
    // handle converts back to a QString.
    virtual void DownloadToUniqueFile(const GBuffer& inPath, const GPathName& inLocalFolder,
                                      GPathName& outCreatedFile) = 0;
    virtual void DownloadWithProgress(const GBuffer& inPath, const GPathName& inLocalFile,
                                      GProgressor* inProgressor) = 0;
    virtual bool IsFile(const GBuffer& inPath) = 0;
    virtual bool IsFolder(const GBuffer& inPath) = 0;
    virtual bool IsEmptyFolder(const GBuffer& inPath) = 0;
    virtual bool Exists(const GBuffer& inPath) = 0;
    virtual void SetCurrentFolder(const GBuffer& inPath) = 0;
    // Returned as raw bytes, which the Qt handle hands on as a QByteArray without decoding.
    virtual GBuffer GetCurrentFolder() = 0;
    virtual void SetProgressor(GProgressor* inProgressor) = 0;
    virtual void FinishProgress() = 0;
    virtual void AddLog(GNFtpConnectionLog* inLog) = 0;
    virtual void RemoveLog(GNFtpConnectionLog* inLog) = 0;
    virtual int32 GetServerType() = 0;
    virtual int64 GetFileSize(const GBuffer& inPath) = 0;
    virtual void SetUseWindowsMessages(bool inOn) = 0;
    virtual void SetUseInternalSecurityAPI(bool inOn) = 0;
    virtual void SetTextOption1(const GBuffer& inText) = 0;
    virtual void SetTextOption2(const GBuffer& inText) = 0;
    virtual void SetTextOption3(const GBuffer& inText) = 0;
    virtual void SetTextOption4(const GBuffer& inText) = 0;
    virtual void SetTextOption5(const GBuffer& inText) = 0;
    virtual void SetSSLEnabledProtocols(int32 inProtocols) = 0;
    virtual void SetSSLEnabledCipherSuites(const GBuffer& inSuites) = 0;
    virtual void SetAcceptAnyCertificate(bool inAccept) = 0;
};
