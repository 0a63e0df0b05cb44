#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksClasses.h"

class GNFtpConnectionLog;
class GNFtpItemCallback;
class GNIPWorksMyFTPListHelper;
class GProgressor;

// The FTP library's layer over the kit's FTP component: raw commands whose failures go to the
// connection logs, the FEAT probe for MLSD and the kit's "UseMLSD" setting, the item-kind probe,
// transfer progress into a GProgressor, the protocol trail for the connection logs (the password
// masked) and the decision on the server's certificate.
//
// Results are the kit's codes; only a refused certificate throws (out of the kit call that met it:
// GNErrorID::kCertificateVerificationFailedWithReason). Driven by one thread; the ...FromAnyThread
// calls may come from another while it works.
class GNIPWorksMyFTP : public GNIPWorksComponent<IPWorks::FTP> {
public:
    enum ItemKind : int32 { kFile = 0, kFolder = 1, kMissing = 2 };

    GNIPWorksMyFTP();
    ~GNIPWorksMyFTP() override;

    // Settings ("UseMLSD" is kept in step with the kit); results are the kit's last error code.
    int32 SetConfig(const GBuffer& inName, const GBuffer& inValue);
    int32 GetConfig(const GBuffer& inName, GBuffer& outValue);
    GBuffer ConfigText(const char* inSetting);
    bool GetUseMLSD() const { return mUseMLSD; }
    int32 SetUseMLSD(bool inOn);
    int32 ApplyUseMLSD(bool inOn);
    // Key 0: "0" allows MLSD listings, any other number forbids them. Other keys do nothing.
    void SetOption(int32 inKey, const GBuffer& inValue);
    bool IsMLSDAvailable() const { return mMLSDAllowed && mMLSDAdvertised == 1; }
    void SetServerType(int32 inType) { mServerType = inType; }
    int32 GetServerType() const { return mServerType; }
    void SetAcceptAnyCertificate(bool inAccept) { mAcceptAnyCertificate = inAccept; }
    void SetHideDotEntries(bool inHide) { mHideDotEntries = inHide; }
    bool GetHideDotEntries() const { return mHideDotEntries; }
    // ".", ".." and names beginning "._", while hiding is on.
    bool IsHiddenName(const GBuffer& inName) const;

    int32 ExecuteCommand(const GBuffer& inCommand);
    int32 ProbeFeatures();
    // kFile, kFolder or kMissing (also when undecided); the result is the failing step's code.
    int32 GetItemKind(const GBuffer& inPath, int32& outKind);
    // The entries of a folder (MLSD when the server offers it and it is allowed, else LIST and NLST).
    int32 List(const GBuffer& inFolder, GNFtpItemCallback* inCallback);

    void SetProgressor(GProgressor* inProgressor);
    // The bytes that transfer progress events counted since the last ClearTransferred.
    int64 GetTransferred() const { return mTransferred; }
    void ClearTransferred() { mTransferred = 0; }
    void AddTransferred(int64 inCount);
    void FinishProgress();

    void AddConnectionLog(GNFtpConnectionLog* inLog);
    void RemoveConnectionLog(GNFtpConnectionLog* inLog);
    void WriteLog(const GBuffer& inLine);

    // Writes no value at all (a null text) into a text property; the kit's result code.
    int32 ClearTextProperty(int32 inProperty);

    // Calls made while another thread may be inside a kit call of this object: they deliver no
    // events and leave a kept event failure to the thread that met it.
    int32 GetTimeoutFromAnyThread();
    void SetTimeoutFromAnyThread(int32 inSeconds);
    void InterruptFromAnyThread();

protected:
    int FireConnectionStatus(IPWorks::EventRecord& ioEvent) override;
    int FireListingEntry(IPWorks::EventRecord& ioEvent) override;
    int FireTransferEnd(IPWorks::EventRecord& ioEvent) override;
    int FireError(IPWorks::EventRecord& ioEvent) override;
    int FireProtocolLine(IPWorks::EventRecord& ioEvent) override;
    int FireTransferStart(IPWorks::EventRecord& ioEvent) override;
    int FireTransferProgress(IPWorks::EventRecord& ioEvent) override;
    int FireServerCertificate(IPWorks::EventRecord& ioEvent) override;

private:
    // One configuration call; the kit's last error code.
    int32 Configure(const GBuffer& inSetting);

    GProgressor* mProgressor = nullptr;
    int64 mProgressBase = 0;
    int64 mTransferred = 0;
    int32 mFeatPending = 0;
    GTable<GNFtpConnectionLog*> mLogs;
    int32 mServerType = -1;
    bool mAcceptAnyCertificate = false;
    int32 mMLSDAdvertised = 0;
    bool mMLSDAllowed = true;
    bool mUseMLSD = false;
    GNIPWorksMyFTPListHelper* mListHelper = nullptr;  // while List runs
    GTable<GBuffer>* mProbeNames = nullptr;           // the names listed while GetItemKind probes a file
    bool mHideDotEntries = true;
};
