#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GBufferPair.h"
#include "foundation/core/GException.h"
#include "foundation/core/GHashTable.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GProgressor.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "foundation/services/GFileSystem.h"
#include "network/GNHTTPImp.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksDepHTTPImp.h"
#include "network/ipworks/GNIPWorksHTTPQuery.h"
#include "network/ipworks/GNIPWorksHTTPResumer.h"
#include "network/ipworks/GNIPWorksHTTPStatus.h"
#include "network/ipworks/GNIPWorksTransferDefaults.h"

#include <atomic>
#include <limits>
#include <memory>

// The HTTP client's implementation over the kit's HTTP component. It keeps the settings of the
// next request, writes them into the component just before each request, runs the request as one
// blocking kit operation and turns kit results into GNExceptions. Post is left to the two
// classes made by the factory: a plain body (GNIPWorksHTTPNoMimeImp) or a multipart upload
// (GNIPWorksHTTPMimeImp).
//
// An answer goes to memory (at most 5 MiB; more is an error) or, with a response file, to that
// file: only the body of an answer that is the file reaches it (for a GET without a range a 200 or
// 203), which then never also collects in memory; any other answer fails the request with its
// status, leaves the file as it was and its body in memory, of which a longer one keeps 5 MiB and
// ends the request there.
template <class HTTP>
class GNIPWorksHTTPImp : public GNHTTPImp {
public:
    using Component = GNIPWorksDepHTTPImp<HTTP>;

    // The request that ran last (or runs): its kit component answers for status and errors.
    enum Operation : int32 {
        kNone = 0,
        kPost = 1,
        kPut = 2,
        kHead = 3,
        kGet = 4,
        kDelete = 5,
        kInterrupted = 6
    };

    static constexpr int32 kDefaultTimeout = 60;
    static constexpr int32 kDefaultProxyPort = 8080;

    explicit GNIPWorksHTTPImp(std::unique_ptr<Component> inComponent) : mComponent(std::move(inComponent))
    {
        GNIPWorksApplyTransferDefaults(*mComponent, GNHTTPNumbers::Property::kProperty55);
    }
    ~GNIPWorksHTTPImp() override = default;

    void SetURL(const GString& inURL) override { mURL = inURL; }
    void SetTimeout(int inSeconds) override { mTimeout = inSeconds; }
    int GetTimeout() override { return mTimeout; }
    void SetAuthorization(int inScheme, const GBuffer& inValue) override
    {
        mAuthScheme = inScheme;
        mAuthValue = inValue;
    }
    void SetUser(const GString& inUser) override { mUser = inUser; }
    void SetPassword(const GString& inPassword) override { mPassword = inPassword; }
    void SetIPVersion(int inMode) override
    {
        mIPVersion = inMode == 1 ? "UseIPv6=1" : inMode == 2 ? "UseIPv6=2" : "UseIPv6=0";
    }
    void SetFilePaths(const GTable<GNHTTPFilePath>& inFiles) override { mFilePaths = inFiles; }
    void SetFiles(const GTable<GBufferPair>& inFiles) override { mFiles = inFiles; }
    void SetFormFields(const GTable<GBufferPair>& inFields) override { mFormFields = inFields; }
    void SetPostData(const GBuffer& inBody, const GBuffer& inContentType) override
    {
        mBody = inBody;
        mContentType = inContentType;
    }
    void ResetRequest() override
    {
        mFormFields.RemoveAll();
        mFilePaths.RemoveAll();
        mFiles.RemoveAll();
        mBody.SetLength(0);
        mContentType.SetLength(0);
    }
    void SetQueryParameters(const GTable<GBufferPair>& inParameters) override { mQuery = inParameters; }
    void SetResponseFile(const GPathName& inFile) override { mResponseFile = inFile; }
    void SetExtraHeaders(const GBuffer& inLines) override { mExtraHeaders = inLines; }
    void GetExtraHeaders(GBuffer& outLines) override { outLines = mExtraHeaders; }
    void SetResumeEnabled(bool inEnabled) override { mResumeEnabled = inEnabled; }
    void SetResumeFolder(const GPathName& inFolder) override { mResumeFolder = inFolder; }
    void SetKitProperty21(bool inEnabled) override { mComponent->SetKitProperty21(inEnabled ? 2 : 0); }
    void SetEncodeURL(bool inEncode) override { mEncodeURL = inEncode; }
    void SetProxy(bool inEnabled, const GString& inHost, int inPort, const GString& inUser,
                  const GString& inPassword, int inValue) override
    {
        mProxyEnabled = inEnabled;
        mProxyHost = inHost;
        mProxyPort = inPort;
        mProxyUser = inUser;
        mProxyPassword = inPassword;
        mProxyValue = inValue;
    }
    void SetUseInternalSecurityAPI(bool inUse) override { mUseInternalSecurityAPI = inUse; }
    void GetProxy(bool& outEnabled, GString& outHost, int& outPort, GString& outUser, GString& outPassword,
                  int& outValue) override
    {
        outEnabled = mProxyEnabled;
        outHost = mProxyHost;
        outPort = mProxyPort;
        outUser = mProxyUser;
        outPassword = mProxyPassword;
        outValue = mProxyValue;
    }
    void SetSSLEnabledProtocols(const int inProtocols) override
    {
        if (inProtocols != 0)
            mProtocolsText = Setting("SSLEnabledProtocols=", inProtocols);
    }
    void SetSSLEnabledCipherSuites(const GBuffer& inSuites) override
    {
        if (!inSuites.IsEmpty())
            mCipherSuitesText = GBuffer("SSLEnabledCipherSuites=") += inSuites;
    }
    void SetTempFilePath(const GBuffer& inFolder) override
    {
        if (!inFolder.IsEmpty())
            mTempFolderText = GBuffer("TempFilePath=") += inFolder;
    }
    void SetKeepAlive(bool inKeepAlive) override { mKeepAlive = inKeepAlive; }
    void SetChunkSize(unsigned int inBytes) override
    {
        mChunkSizeText = inBytes == 0 ? GBuffer() : Setting("ChunkSize=", int64(inBytes));
    }
    void ProcessEvents() override
    {
        if (mSelectWaitSet) {
            mComponent->Config("SelectWaitMillis=0");
            mSelectWaitSet = false;
        }
        mComponent->ProcessEvents();
    }

    void Get(GBuffer& outResponse, GProgressor* ioProgressor) override
    {
        mCurrentOperation = kGet;
        mComponent->ClearErrorDetails();
        Reset();
        outResponse.SetLength(0);
        RequestSettings(RequestURL(true));
        std::unique_ptr<GNIPWorksHTTPResumer> resumer;
        if (mResumeEnabled && !mResponseFile.IsEmpty() && !mResumeFolder.IsEmpty()) {
            resumer = std::make_unique<GNIPWorksHTTPResumer>(mResumeFolder, mRequestURL);
            if (!PrepareResumer(*resumer))
                return;
        } else {
            ApplyResponseFile();
        }
        RequestFields fields(*mComponent);
        // A resumable download's body goes to its data file alone.
        if (resumer) {
            mComponent->SetResponseFile(GBuffer());
            mComponent->SetResponseBuffer(nullptr, 0);
        } else {
            ResponseTarget(outResponse);
        }
        AttachProgressor(ioProgressor, resumer.get());
        mComponent->SetRedirectsLeft(Component::kRedirectsPerRequest);
        const int result = mComponent->Get(mRequestURL);
        // Nothing is set on the kit before its error is read: every setting clears the last error.
        if (resumer) {
            mComponent->SetResumer(nullptr);
            // A data file that lost its writes is no beginning to resume from, whatever ended the body.
            resumer->SettleDataFile();
        }
        StatusStep(result, outResponse);
        CheckResult(result);
        if (resumer)
            resumer->Finish(mResponseFile);
        Finish(!resumer);
    }
    void DownloadToBuffer(GBuffer& outResponse, GProgressor* ioProgressor) override
    {
        Get(outResponse, ioProgressor);
    }
    void Head(GProgressor* ioProgressor) override
    {
        mCurrentOperation = kHead;
        mComponent->ClearErrorDetails();
        Reset();
        RequestSettings(RequestURL(true));
        CheckResult(mComponent->SetResponseFile(GBuffer()));
        RequestFields fields(*mComponent);
        mComponent->SetResponseBuffer(nullptr, 0);
        AttachProgressor(ioProgressor);
        mComponent->SetRedirectsLeft(Component::kRedirectsPerRequest);
        CheckResult(mComponent->Head(mRequestURL));
    }
    void Delete(GBuffer& outResponse, GProgressor* ioProgressor) override
    {
        mCurrentOperation = kDelete;
        mComponent->ClearErrorDetails();
        Reset();
        ApplyResponseFile();
        RequestFields fields(*mComponent);
        ResponseTarget(outResponse);
        AttachProgressor(ioProgressor);
        RequestSettings(RequestURL(false));
        mComponent->SetRedirectsLeft(Component::kRedirectsPerRequest);
        const int result = mComponent->Delete(mRequestURL);
        StatusStep(result, outResponse);
        CheckResult(result);
        Finish(true);
    }
    void Put(GBuffer& outResponse, GProgressor* ioProgressor) override
    {
        mCurrentOperation = kPut;
        mComponent->ClearErrorDetails();
        PrepareBody();
        RequestFields fields(*mComponent);
        ResponseTarget(outResponse);
        AttachProgressor(ioProgressor);
        const int result = mComponent->Put(mRequestURL);
        StatusStep(result, outResponse);
        CheckResult(result);
        Finish(true);
    }
    void DownloadToFile(const GPathName& inTarget, GProgressor* ioProgressor) override
    {
        // The caller's response file is back whatever happens. A failure reaches the caller as it
        // was raised, whole: a network error with its id, message and details; a foundation error
        // with its own kind and text (a copy as a plain GException would keep only the id's text).
        struct Restore {
            GPathName& setting;
            GPathName earlier;
            ~Restore() { setting = earlier; }
        } restore{mResponseFile, mResponseFile};
        mResponseFile = inTarget;
        GBuffer errorPage;
        Get(errorPage, ioProgressor);
    }
    void Interrupt() override
    {
        mCurrentOperation = kInterrupted;
        mComponent->Interrupt();
    }

    bool GetStatus(GString& outVersion, int& outCode, GString& outReason) override
    {
        return GNParseHTTPStatusLine(mComponent->GetStatusLine(), outVersion, outCode, outReason);
    }
    void GetLastErrorText(GString& outText) override { outText = mComponent->KitGetLastError(); }
    void GetErrorDetails(GTable<GString>& outDetails) override { outDetails = mComponent->GetErrorDetails(); }
    int GetResponseHeaderCount() override { return mComponent->GetHeaderCount(); }
    void GetResponseHeaderName(int inIndex, GBuffer& outName) override
    {
        if (inIndex >= 0 && inIndex < GetResponseHeaderCount())
            outName = mComponent->GetHeaderName(inIndex);
    }
    void GetResponseHeaderValue(int inIndex, GBuffer& outValue) override
    {
        if (inIndex >= 0 && inIndex < GetResponseHeaderCount())
            outValue = mComponent->GetHeaderValue(inIndex);
    }

protected:
    // Clears what the component holds of a request's caller, also when the request throws.
    class RequestFields {
    public:
        explicit RequestFields(Component& ioComponent) : mComponent(ioComponent) {}
        ~RequestFields() { mComponent.ClearRequestFields(); }
        RequestFields(const RequestFields&) = delete;
        RequestFields& operator=(const RequestFields&) = delete;

    private:
        Component& mComponent;
    };

    // The response file goes to the component that runs the request.
    virtual void ApplyResponseFile()
    {
        if (!mResponseFile.IsEmpty())
            CheckResult(mComponent->SetResponseFile(SystemPath(mResponseFile)));
    }

    // The configuration texts of the HTTP component, just before a request.
    virtual void ApplyConfig()
    {
        mComponent->Config(mIPVersion);
        mComponent->Config(mEncodeURL ? "EncodeURL=true" : "EncodeURL=false");
        if (!mProtocolsText.IsEmpty())
            mComponent->Config(mProtocolsText);
        if (!mCipherSuitesText.IsEmpty())
            mComponent->Config(mCipherSuitesText);
        mComponent->Config(mKeepAlive ? "KeepAlive=true" : "KeepAlive=false");
        mComponent->Config(mUseInternalSecurityAPI ? "UseInternalSecurityAPI=true"
                                                   : "UseInternalSecurityAPI=false");
        if (!mSelectWaitSet) {
            mComponent->Config("SelectWaitMillis=20");
            mSelectWaitSet = true;
        }
        ApplyChunking([this](const GBuffer& inText) { mComponent->Config(inText); });
    }

    // Chunked request bodies, and their chunk size as a setting of its own.
    template <class Config>
    void ApplyChunking(Config&& inConfig)
    {
        if (mChunkSizeText.IsEmpty()) {
            inConfig("UseChunkedEncoding=false");
            return;
        }
        inConfig("UseChunkedEncoding=true");
        inConfig(mChunkSizeText);
    }

    // The kit's last error for the component that runs the current request.
    virtual int32 LastErrorCode() { return mComponent->KitGetLastErrorCode(); }

    // The error check of a kit result (GNIPWorksCheckHTTPResult).
    void CheckResult(int inResult)
    {
        const int32 lastCode = inResult == 0 ? LastErrorCode() : 0;
        if (inResult == 0 && lastCode == 0)
            return;
        GString lastText;
        GetLastErrorText(lastText);
        GNIPWorksCheckHTTPResult(inResult, lastCode, lastText, mCurrentOperation == kInterrupted);
    }

    // The URL in UTF-8, with the query parameters when asked.
    GBuffer RequestURL(bool inWithQuery) const
    {
        const GBuffer url = GNStringToUTF8(mURL);
        return inWithQuery ? GNIPWorksURLWithQuery(url, mQuery) : url;
    }

    void Reset() { CheckResult(mComponent->Reset()); }

    // Everything the request needs but its body and where its answer goes.
    void RequestSettings(const GBuffer& inURL, bool inWithTimeout = true)
    {
        mRequestURL = inURL;
        if (mKeepAlive)
            RestoreKeptConnection();
        mComponent->SetURL(mRequestURL);
        KeepConnection();
        mComponent->SetExtraHeaders(mExtraHeaders);
        if (inWithTimeout)
            mComponent->SetTimeout(mTimeout);
        ProxyStep();
        AuthorizationStep();
        ApplyConfig();
    }

    void ProxyStep()
    {
        mComponent->SetProxyPort(mProxyEnabled ? mProxyPort : kDefaultProxyPort);
        mComponent->SetProxyServer(mProxyEnabled ? GNStringToUTF8(mProxyHost) : GBuffer());
        mComponent->SetProxyUser(mProxyEnabled ? GNStringToUTF8(mProxyUser) : GBuffer());
        mComponent->SetProxyPassword(mProxyEnabled ? GNStringToUTF8(mProxyPassword) : GBuffer());
        if (mProxyEnabled)
            mComponent->ApplyProxyOption();
    }

    void AuthorizationStep() { CheckResult(WriteAuthorization(*mComponent)); }

    // The authorization of the request into the component that runs it; the first failure ends
    // it. Scheme 3 (none) and others write the scheme alone.
    template <class Target>
    int WriteAuthorization(Target& ioTarget)
    {
        ioTarget.SetAuthScheme(mAuthScheme);
        if (UsesUserAndPassword(mAuthScheme)) {
            const int result = ioTarget.SetUser(GNStringToUTF8(mUser));
            return result != 0 ? result : ioTarget.SetPassword(GNStringToUTF8(mPassword));
        }
        return UsesValue(mAuthScheme) ? ioTarget.SetAuthorizationValue(mAuthValue) : 0;
    }

    static bool UsesUserAndPassword(int32 inScheme)
    {
        return inScheme == 0 || inScheme == 1 || inScheme == 4 || inScheme == 5;
    }
    static bool UsesValue(int32 inScheme) { return inScheme == 2 || inScheme == 6; }

    // The answer goes to outResponse (up to the limit), or to the response file, when one is set,
    // for an answer that is the file; then only an error page comes to outResponse, and one that
    // reaches the limit ends the request there with its status.
    void ResponseTarget(GBuffer& outResponse)
    {
        outResponse.SetLength(0);
        mComponent->SetResponseBuffer(&outResponse, Component::kBodyLimit, AnswerOverflow());
    }

    GNAnswerOverflow AnswerOverflow() const
    {
        return mResponseFile.IsEmpty() ? GNAnswerOverflow::kFails : GNAnswerOverflow::kEndsWithStatus;
    }

    // A resumed download's progress starts from what is already on disk.
    void AttachProgressor(GProgressor* ioProgressor, GNIPWorksHTTPResumer* inResumer = nullptr)
    {
        if (ioProgressor == nullptr) {
            mComponent->SetProgressor(nullptr, 0);
            return;
        }
        if (ioProgressor->GetValue() == -1)
            ioProgressor->RaiseValue(0);
        int64 base = ioProgressor->GetValue();
        if (inResumer != nullptr) {
            PUNIXMutexLocker lock(mComponent->GetResumerLock());
            base = inResumer->GetPercent();
        }
        if (ioProgressor->GetMaximum() == -1)
            ioProgressor->SetMaximum(std::numeric_limits<int64>::max());
        mComponent->SetProgressor(ioProgressor, base);
    }

    // After a request with a body: a successful answer that left no response file has no body.
    void StatusStep(int inResult, GBuffer& ioResponse)
    {
        if (inResult == 0 && !mResponseFile.IsEmpty() && !GFileSystem::FileExists(mResponseFile))
            ioResponse.SetLength(0);
    }

    void Finish(bool inUnlockResponseFile)
    {
        if (inUnlockResponseFile && !mResponseFile.IsEmpty() && GFileSystem::FileExists(mResponseFile))
            GFileSystem::SetLocked(mResponseFile, false);
    }

    // For Put and the plain Post: the body, or the form fields as one, or the first file.
    void PrepareBody()
    {
        Reset();
        if (mBody.IsEmpty()) {
            const GBuffer form = GNIPWorksQueryText(mFormFields);
            if (!form.IsEmpty()) {
                mComponent->SetContentType("application/x-www-form-urlencoded");
                CheckResult(mComponent->SetPostData(form));
            }
        } else {
            mComponent->SetContentType(mContentType);
            CheckResult(mComponent->SetPostData(mBody));
        }
        if (!mFilePaths.IsEmpty())
            CheckResult(mComponent->SetKitProperty3(SystemPath(mFilePaths[0].mFile)));
        else if (!mFiles.IsEmpty())
            CheckResult(mComponent->SetKitProperty3(mFiles[0].second));
        ApplyResponseFile();
        mComponent->SetTimeout(mTimeout);
        RequestSettings(RequestURL(false), false);
        mComponent->SetRedirectsLeft(Component::kRedirectsPerRequest);
    }

    static GBuffer SystemPath(const GPathName& inPath) { return GNStringToUTF8(inPath.GetSystemPath()); }

    static GBuffer Setting(const char* inName, int64 inValue)
    {
        GBuffer number;
        number.AssignInt64(inValue);
        return GBuffer(inName) += number;
    }

    std::unique_ptr<Component> mComponent;
    GString mURL;
    GString mKeptText60;
    GString mKeptText61;
    int32 mKeptValue59 = 0;
    int32 mAuthScheme = 0;
    GBuffer mAuthValue;
    GString mUser;
    GString mPassword;
    GBuffer mExtraHeaders;
    GBuffer mBody;
    GBuffer mContentType;
    bool mProxyEnabled = false;
    GString mProxyHost;
    int32 mProxyPort = kDefaultProxyPort;
    GString mProxyUser;
    GString mProxyPassword;
    int32 mProxyValue = 0;
    GTable<GBufferPair> mQuery;
    GTable<GBufferPair> mFormFields;
    GTable<GNHTTPFilePath> mFilePaths;
    GTable<GBufferPair> mFiles;
    GPathName mResponseFile;
    // Written by Interrupt from another thread.
    std::atomic<int32> mCurrentOperation{kNone};
    int32 mTimeout = kDefaultTimeout;
    bool mResumeEnabled = false;
    GPathName mResumeFolder;
    bool mEncodeURL = true;
    const char* mIPVersion = "UseIPv6=0";
    GBuffer mProtocolsText;
    GBuffer mChunkSizeText;
    GBuffer mCipherSuitesText;
    GBuffer mTempFolderText;
    bool mKeepAlive = false;
    bool mUseInternalSecurityAPI = false;
    bool mSelectWaitSet = true;
    // The URL of the running request.
    GBuffer mRequestURL;

private:
    // With keep-alive, the next request starts from the connection the last one used.
    void RestoreKeptConnection()
    {
        if (mKeptValue59 != 0)
            mComponent->SetKitProperty59(mKeptValue59);
        if (!mKeptText61.IsEmpty())
            mComponent->SetKitProperty61(mKeptText61);
        if (!mKeptText60.IsEmpty())
            mComponent->SetKitProperty60(mKeptText60);
    }

    void KeepConnection()
    {
        mKeptValue59 = mComponent->GetKitProperty59();
        mKeptText61 = mComponent->GetKitProperty61();
        mKeptText60 = mComponent->GetKitProperty60();
    }

    // The header lines of a resumable download's requests: the body as the server stores it (a
    // decoded one would not match the lengths and ranges counted on the coded bytes), and a part
    // only of the version already on disk.
    GBuffer ResumeHeaders(const GBuffer& inIfRange) const
    {
        GBuffer lines(mExtraHeaders);
        auto add = [&lines](const GBuffer& inLine) {
            if (!lines.IsEmpty() && lines.GetData()[lines.GetLength() - 1] != '\n')
                lines += "\r\n";
            lines += inLine;
        };
        add(GBuffer("Accept-Encoding: identity"));
        if (!inIfRange.IsEmpty())
            add(GBuffer("If-Range: ") += inIfRange);
        return lines;
    }

    // The resumable branch of Get: false when the data already there is the whole answer.
    bool PrepareResumer(GNIPWorksHTTPResumer& ioResumer)
    {
        GNIPWorksHTTPResumer::Headers headers(5);
        mComponent->SetExtraHeaders(ResumeHeaders(GBuffer()));
        if (ioResumer.HasPartialDownload()) {
            mComponent->SetResponseBuffer(nullptr, 0);
            mComponent->SetProgressor(nullptr, 0);
            mComponent->SetRedirectsLeft(Component::kRedirectsPerRequest);
            CheckResult(mComponent->Head(mRequestURL));
            const int32 count = mComponent->GetHeaderCount();
            for (int32 i = 0; i < count; ++i)
                headers.Insert(mComponent->GetHeaderName(i), mComponent->GetHeaderValue(i));
        }
        GBuffer range;
        if (!ioResumer.Prepare(headers, range)) {
            ioResumer.Finish(mResponseFile);
            return false;
        }
        mComponent->SetRange(range);
        mComponent->SetExtraHeaders(ResumeHeaders(ioResumer.GetIfRange()));
        mComponent->SetResumer(&ioResumer);
        return true;
    }
};
