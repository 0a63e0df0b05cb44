#pragma once

#include "crashreporter/ftp/GNFtpConnectionImp.h"
#include "crashreporter/ftp/GNIPWorksMyFTP.h"

#include <atomic>

// An FTP connection over the kit's FTP component (GNIPWorksMyFTP). Kit results become
// GNException through the FTP error mapping; once Interrupt has been called, whatever the running
// operation returns reads as GNErrorID::kOperationAborted until an operation that clears the flag
// starts.
class GNIPWorksFTPConnectionImp : public GNFtpConnectionImp {
public:
    explicit GNIPWorksFTPConnectionImp(bool inFtps);
    // Logs off a connection still open.
    ~GNIPWorksFTPConnectionImp() override;

    void SetOption(int32 inOption, const GBuffer& inValue) override;
    // Any thread.
    bool IsConnected() override { return mConnected.load(); }
    void Connect(const GBuffer& inHost, const GBuffer& inUser, const GBuffer& inPassword,
                 int32 inTimeoutSeconds, int32 inPort) override;
    // Not offered over this kit: the connection stays unconnected.
    void ConnectWithKey(const GBuffer& inHost, const GBuffer& inUser, int32 inKeyKind,
                        const GBuffer& inKeyFile, const GBuffer& inPassphrase, int32 inTimeoutSeconds,
                        int32 inPort) override;
    // Never throws for a kit failure.
    void LogOff() override;
    int32 SetPassive(bool inPassive) override;
    // Any thread: makes the running operation fail with GNErrorID::kOperationAborted.
    void Interrupt() override;
    void ListFolder(const GBuffer& inPath, GNFtpItemCallback* inReceiver) override;
    void SetFirewall(uint8 inKind, const GBuffer& inHost, const GBuffer& inUser, const GBuffer& inPassword,
                     uint16 inPort) override;
    int64 GetFolderSize(const GBuffer& inPath) override;
    void DeleteItem(const GBuffer& inPath, bool inWithAppleDouble) override;
    void DeleteFile(const GBuffer& inPath, bool inWithAppleDouble) override;
    void DeleteFolder(const GBuffer& inPath, bool inWithAppleDouble) override;
    void RemoveFolder(const GBuffer& inPath) override;
    void Rename(const GBuffer& inPath, const GBuffer& inNewName) override;
    void MakeFolder(const GBuffer& inPath) override;
    void Upload(const GBuffer& inPath, const GPathName& inLocalFile, int32 inOffset) override;
    void UploadWithProgress(const GBuffer& inRemote, const GPathName& inLocalFile,
                            GProgressor* inProgressor) override;
    void Download(const GBuffer& inPath, const GPathName& inLocalFile, bool inOverwrite) override;
    void DownloadToUniqueFile(const GBuffer& inPath, const GPathName& inLocalFolder,
                              GPathName& outCreatedFile) override;
    void DownloadWithProgress(const GBuffer& inPath, const GPathName& inLocalFile,
                              GProgressor* inProgressor) override;
    bool IsFile(const GBuffer& inPath) override;
    bool IsFolder(const GBuffer& inPath) override;
    bool IsEmptyFolder(const GBuffer& inPath) override;
    bool Exists(const GBuffer& inPath) override;
    void SetCurrentFolder(const GBuffer& inPath) override;
    GBuffer GetCurrentFolder() override;
    void SetProgressor(GProgressor* inProgressor) override;
    void FinishProgress() override;
    void AddLog(GNFtpConnectionLog* inLog) override;
    void RemoveLog(GNFtpConnectionLog* inLog) override;
    int32 GetServerType() override;
    int64 GetFileSize(const GBuffer& inPath) override;
    void SetUseWindowsMessages(bool inOn) override;
    void SetUseInternalSecurityAPI(bool inOn) override;
    void SetTextOption1(const GBuffer& inText) override;
    void SetTextOption2(const GBuffer& inText) override;
    void SetTextOption3(const GBuffer& inText) override;
    void SetTextOption4(const GBuffer& inText) override;
    void SetTextOption5(const GBuffer& inText) override;
    void SetSSLEnabledProtocols(int32 inProtocols) override;
    void SetSSLEnabledCipherSuites(const GBuffer& inSuites) override;
    void SetAcceptAnyCertificate(bool inAccept) override;

    // The message id of a non-zero kit result for an operation kind (GNFtpOperation).
    int32 MapError(int32 inCode, int32 inOperation);
    // Throws the GNException of a result; a success after an interrupt throws
    // GNErrorID::kOperationAborted too.
    void CheckResult(int32 inCode, int32 inOperation);
    bool IsRetriable(int32 inCode);
    void ThrowIfInterrupted();
    void ClearInterrupted() { mInterrupted = false; }

    GNIPWorksMyFTP& GetComponent() { return mComponent; }

    // The item kind of a path as the component reads it (unresolved), with one retry.
    int32 GetItemKindWithRetry(const GBuffer& inPath);

private:
    // The folders a recursive walk has entered: none is entered twice, and the walk stops with an
    // error below kMaxDepth levels, where only a listing that contains itself (a folder linked to
    // one of its parents, under another name at every level) can lead.
    class FolderWalk {
    public:
        static constexpr int32 kMaxDepth = 256;

        // False for a folder seen before; throws GNErrorID::kCannotParseFileList past the deepest
        // level.
        bool Enter(const GBuffer& inFolder, int32 inDepth);

    private:
        GTable<GBuffer> mSeen;
    };

    GBuffer Resolve(const GBuffer& inPath);
    // One component call, made once more when its result is worth it; the first result is
    // checked (kind 0) unless the second attempt succeeds.
    template <class First, class Second>
    void WithRetry(First&& inFirst, Second&& inSecond);
    template <class Call>
    void WithRetry(Call&& inCall);
    int32 ItemKind(const GBuffer& inPath);
    int64 FolderSize(const GBuffer& inPath, FolderWalk& ioWalk, int32 inDepth);
    // Removes by name inside the parent folder, or by the whole path where the parent cannot be
    // entered, with one retry; 0, or the first failing result.
    int32 TryRemove(const GBuffer& inPath, int32 inMethod);
    void RemoveWithMethod(const GBuffer& inPath, int32 inMethod);
    // The "._" companion of a deleted item, when asked for and present.
    void DeleteCompanion(const GBuffer& inPath, bool inWithAppleDouble);
    // True when DELE took the item (a file, or a link on the server) and its companion; false when
    // the server refused it; any other failure throws.
    bool DeletedAsFile(const GBuffer& inPath, bool inWithAppleDouble);
    // Deletes the item, and when it is a folder everything in it first; never enters a link.
    void DeleteTree(const GBuffer& inPath, bool inWithAppleDouble, FolderWalk& ioWalk, int32 inDepth);
    // Tries a download once more when the data connection failed before any byte arrived.
    void RunDownload();

    GNIPWorksMyFTP mComponent;
    std::atomic<bool> mConnected{false};
    GBuffer mCurrentFolder;
    std::atomic<bool> mInterrupted{false};
    bool mFtps;
    bool mUseInternalSecurityAPI = false;
};
