#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GBufferPair.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "network/GNHTTPImp.h"

#include <memory>

class GProgressor;

// The network library's HTTP client. Every method forwards to its implementation from the
// process-wide factory (GNHTTPImp gives what each does). A request blocks until it ends and throws
// GNException (or the foundation's GException) on failure; the object stays usable. One thread at
// a time; Interrupt may come from another. The network library must be started (GNInitialize).
class GNHTTP {
public:
    // inMime: Post sends a multipart upload of the files and form fields; otherwise a plain body.
    // inAcceptAnyCertificate: no server certificate is checked (only for servers on this machine).
    GNHTTP(bool inMime, bool inAcceptAnyCertificate);
    virtual ~GNHTTP();
    GNHTTP(const GNHTTP&) = delete;
    GNHTTP& operator=(const GNHTTP&) = delete;

    void SetURL(const GString& inURL) { mImp->SetURL(inURL); }
    void SetTimeout(int inSeconds) { mImp->SetTimeout(inSeconds); }
    int GetTimeout() { return mImp->GetTimeout(); }
    void SetAuthorization(int inScheme, const GBuffer& inValue) { mImp->SetAuthorization(inScheme, inValue); }
    void SetUser(const GString& inUser) { mImp->SetUser(inUser); }
    void SetPassword(const GString& inPassword) { mImp->SetPassword(inPassword); }
    void SetIPVersion(int inMode) { mImp->SetIPVersion(inMode); }
    void SetFilePaths(const GTable<GNHTTPFilePath>& inFiles) { mImp->SetFilePaths(inFiles); }
    void SetFiles(const GTable<GBufferPair>& inFiles) { mImp->SetFiles(inFiles); }
    void SetFormFields(const GTable<GBufferPair>& inFields) { mImp->SetFormFields(inFields); }
    void SetPostData(const GBuffer& inBody, const GBuffer& inContentType)
    {
        mImp->SetPostData(inBody, inContentType);
    }
    void ResetRequest() { mImp->ResetRequest(); }
    void Post(GBuffer& outResponse, GProgressor* ioProgressor) { mImp->Post(outResponse, ioProgressor); }
    void Put(GBuffer& outResponse, GProgressor* ioProgressor) { mImp->Put(outResponse, ioProgressor); }
    void Head(GProgressor* ioProgressor) { mImp->Head(ioProgressor); }
    void Get(GBuffer& outResponse, GProgressor* ioProgressor) { mImp->Get(outResponse, ioProgressor); }
    void Delete(GBuffer& outResponse, GProgressor* ioProgressor) { mImp->Delete(outResponse, ioProgressor); }
    bool GetStatus(GString& outVersion, int& outCode, GString& outReason)
    {
        return mImp->GetStatus(outVersion, outCode, outReason);
    }
    void GetLastErrorText(GString& outText) { mImp->GetLastErrorText(outText); }
    void GetErrorDetails(GTable<GString>& outDetails) { mImp->GetErrorDetails(outDetails); }
    void SetQueryParameters(const GTable<GBufferPair>& inParameters)
    {
        mImp->SetQueryParameters(inParameters);
    }
    void SetResponseFile(const GPathName& inFile) { mImp->SetResponseFile(inFile); }
    void DownloadToFile(const GPathName& inTarget, GProgressor* ioProgressor)
    {
        mImp->DownloadToFile(inTarget, ioProgressor);
    }
    void DownloadToBuffer(GBuffer& outResponse, GProgressor* ioProgressor)
    {
        mImp->DownloadToBuffer(outResponse, ioProgressor);
    }
    void Interrupt() { mImp->Interrupt(); }
    int GetResponseHeaderCount() { return mImp->GetResponseHeaderCount(); }
    void GetResponseHeaderName(int inIndex, GBuffer& outName)
    {
        mImp->GetResponseHeaderName(inIndex, outName);
    }
    void GetResponseHeaderValue(int inIndex, GBuffer& outValue)
    {
        mImp->GetResponseHeaderValue(inIndex, outValue);
    }
    void SetExtraHeaders(const GBuffer& inLines) { mImp->SetExtraHeaders(inLines); }
    void GetExtraHeaders(GBuffer& outLines) { mImp->GetExtraHeaders(outLines); }
    void SetResumeEnabled(bool inEnabled) { mImp->SetResumeEnabled(inEnabled); }
    void SetResumeFolder(const GPathName& inFolder) { mImp->SetResumeFolder(inFolder); }
    void SetKitProperty21(bool inEnabled) { mImp->SetKitProperty21(inEnabled); }
    void SetEncodeURL(bool inEncode) { mImp->SetEncodeURL(inEncode); }
    void SetProxy(bool inEnabled, const GString& inHost, int inPort, const GString& inUser,
                  const GString& inPassword, int inValue)
    {
        mImp->SetProxy(inEnabled, inHost, inPort, inUser, inPassword, inValue);
    }
    void SetUseInternalSecurityAPI(bool inUse) { mImp->SetUseInternalSecurityAPI(inUse); }
    void GetProxy(bool& outEnabled, GString& outHost, int& outPort, GString& outUser, GString& outPassword,
                  int& outValue)
    {
        mImp->GetProxy(outEnabled, outHost, outPort, outUser, outPassword, outValue);
    }
    void SetSSLEnabledProtocols(const int inProtocols) { mImp->SetSSLEnabledProtocols(inProtocols); }
    void SetSSLEnabledCipherSuites(const GBuffer& inSuites) { mImp->SetSSLEnabledCipherSuites(inSuites); }
    void SetTempFilePath(const GBuffer& inFolder) { mImp->SetTempFilePath(inFolder); }
    void SetKeepAlive(bool inKeepAlive) { mImp->SetKeepAlive(inKeepAlive); }
    void SetChunkSize(unsigned int inBytes) { mImp->SetChunkSize(inBytes); }
    void ProcessEvents() { mImp->ProcessEvents(); }

    // Downloads the URL into a new file of its own in the temporary folder, created exclusively
    // and readable by this user only; the server's certificate is checked. True with outFile
    // naming it; false when the download failed, which leaves no file.
    static bool DownloadToTemporaryFile(const GString& inURL, GPathName& outFile);

private:
    std::unique_ptr<GNHTTPImp> mImp;
};
