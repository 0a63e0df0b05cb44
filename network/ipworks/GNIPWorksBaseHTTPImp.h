#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXMutexImp.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "network/ipworks/GNIPWorksHTTPEvents.h"
#include "platform/ipworks/IPWorksNumbers.h"

class GNIPWorksHTTPResumer;

namespace GNHTTPNumbers = IPWorks::HTTPNumbers;

// The kit's HTTP component as typed operations, and the fields the HTTP implementation sets before
// a request and clears after it: where the answer's body goes in memory (and how much of it may),
// the resumable download that receives it, and the redirects the request may still follow.
// Each operation is one kit call; those that say so return the kit's result code unchecked.
template <class HTTP>
class GNIPWorksBaseHTTPImp : public GNIPWorksComponent<HTTP> {
public:
    // An in-memory answer may hold this much; above it the request fails.
    static constexpr int32 kBodyLimit = 0x500000;
    static constexpr int32 kRedirectsPerRequest = 10;

    GNIPWorksBaseHTTPImp() = default;

    // The per-request fields. The buffer and the resumer belong to the request's caller.
    void SetResponseBuffer(GBuffer* inBuffer, int32 inLimit,
                           GNAnswerOverflow inOverflow = GNAnswerOverflow::kFails)
    {
        mResponseBuffer = inBuffer;
        mBodyLimit = inLimit;
        mOverflow = inOverflow;
    }
    void SetRedirectsLeft(int32 inCount) { mRedirectsLeft = inCount; }
    int32 GetRedirectsLeft() const { return mRedirectsLeft; }
    void SetResumer(GNIPWorksHTTPResumer* inResumer)
    {
        PUNIXMutexLocker lock(mResumerLock);
        mResumer = inResumer;
    }
    PUNIXMutexImp& GetResumerLock() { return mResumerLock; }

    // Proxy over a CONNECT tunnel.
    int ApplyProxyOption() { return this->KitSetInt(GNHTTPNumbers::Property::kProxySSL, 3); }
    GString GetKitProperty61()
    {
        return GNKitTextToString(this->KitGetText(GNHTTPNumbers::Property::kProperty61).GetCString());
    }
    void SetKitProperty61(const GString& inText)
    {
        this->KitSetText(GNHTTPNumbers::Property::kProperty61, GNStringToUTF8(inText));
    }
    GString GetKitProperty60()
    {
        return GNKitTextToString(this->KitGetText(GNHTTPNumbers::Property::kProperty60).GetCString());
    }
    void SetKitProperty60(const GString& inText)
    {
        this->KitSetText(GNHTTPNumbers::Property::kProperty60, GNStringToUTF8(inText));
    }
    int32 GetKitProperty59() { return this->KitGetInt(GNHTTPNumbers::Property::kProperty59); }
    void SetKitProperty59(int32 inValue) { this->KitSetInt(GNHTTPNumbers::Property::kProperty59, inValue); }
    void SetProxyServer(const GBuffer& inHost)
    {
        this->KitSetText(GNHTTPNumbers::Property::kProxyServer, inHost);
    }
    void SetProxyPort(int32 inPort) { this->KitSetInt(GNHTTPNumbers::Property::kProxyPort, inPort); }
    void SetProxyUser(const GBuffer& inUser)
    {
        this->KitSetText(GNHTTPNumbers::Property::kProxyUser, inUser);
    }
    void SetProxyPassword(const GBuffer& inPassword)
    {
        this->KitSetText(GNHTTPNumbers::Property::kProxyPassword, inPassword);
    }
    void SetURL(const GBuffer& inURL) { this->KitSetText(GNHTTPNumbers::Property::kURL, inURL); }
    void SetExtraHeaders(const GBuffer& inLines)
    {
        this->KitSetText(GNHTTPNumbers::Property::kOtherHeaders, inLines);
    }
    void SetRange(const GBuffer& inRange) { this->KitSetText(GNHTTPNumbers::Property::kRange, inRange); }
    void SetContentType(const GBuffer& inType)
    {
        this->KitSetText(GNHTTPNumbers::Property::kContentType, inType);
    }
    void SetTimeout(int32 inSeconds) { this->KitSetInt(GNHTTPNumbers::Property::kTimeout, inSeconds); }
    void SetAuthScheme(int32 inScheme) { this->KitSetInt(GNHTTPNumbers::Property::kAuthScheme, inScheme); }
    int SetPostData(const GBuffer& inBody)
    {
        return this->KitSetBytes(GNHTTPNumbers::Property::kPostData, inBody);
    }
    // The file that receives the answer's body; empty for none.
    int SetResponseFile(const GBuffer& inPath)
    {
        return this->KitSetText(GNHTTPNumbers::Property::kLocalFile, inPath);
    }
    int SetUser(const GBuffer& inUser) { return this->KitSetText(GNHTTPNumbers::Property::kUser, inUser); }
    int SetPassword(const GBuffer& inPassword)
    {
        return this->KitSetText(GNHTTPNumbers::Property::kPassword, inPassword);
    }
    int SetAuthorizationValue(const GBuffer& inValue)
    {
        return this->KitSetText(GNHTTPNumbers::Property::kAuthorization, inValue);
    }
    // A local file whose content is the request body.
    int SetKitProperty3(const GBuffer& inPath)
    {
        return this->KitSetText(GNHTTPNumbers::Property::kAttachedFile, inPath);
    }
    void SetKitProperty21(int32 inValue) { this->KitSetInt(GNHTTPNumbers::Property::kProperty21, inValue); }

    int Head(const GBuffer& inURL) { return this->KitDo(GNHTTPNumbers::Method::kHead, {inURL}); }
    int Get(const GBuffer& inURL) { return this->KitDo(GNHTTPNumbers::Method::kGet, {inURL}); }
    int Delete(const GBuffer& inURL) { return this->KitDo(GNHTTPNumbers::Method::kDelete, {inURL}); }
    int Put(const GBuffer& inURL) { return this->KitDo(GNHTTPNumbers::Method::kPut, {inURL}); }
    int Post(const GBuffer& inURL) { return this->KitDo(GNHTTPNumbers::Method::kPost, {inURL}); }
    int Reset() { return this->KitDo(GNHTTPNumbers::Method::kReset); }
    void ProcessEvents() { this->KitDo(GNHTTPNumbers::Method::kProcessEvents); }
    // The kit's result is left to the caller's settings, which expect it to take any text.
    void Config(const GBuffer& inSetting) { this->KitConfig(inSetting); }

    GBuffer GetStatusLine() { return this->KitGetText(GNHTTPNumbers::Property::kStatusLine); }
    int32 GetHeaderCount() { return this->KitGetInt(GNHTTPNumbers::Property::kHeaderCount); }
    GBuffer GetHeaderName(int32 inIndex)
    {
        return this->KitGetText(GNHTTPNumbers::Property::kHeaderName, inIndex);
    }
    GBuffer GetHeaderValue(int32 inIndex)
    {
        return this->KitGetText(GNHTTPNumbers::Property::kHeaderValue, inIndex);
    }

protected:
    GBuffer* mResponseBuffer = nullptr;
    int32 mBodyLimit = 0;
    GNAnswerOverflow mOverflow = GNAnswerOverflow::kFails;
    GNIPWorksHTTPResumer* mResumer = nullptr;
    int32 mRedirectsLeft = 0;
    PUNIXMutexImp mResumerLock;
};
