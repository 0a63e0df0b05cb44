#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GBufferPair.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

#include <type_traits>

class GProgressor;

// A file part of a multipart upload: the part's name and the file.
struct GNHTTPFilePath {
    GBuffer mPartName;
    GPathName mFile;
};

template <>
struct GIsRelocatable<GNHTTPFilePath> : std::true_type {};

// What the HTTP client GNHTTP drives: the settings of the next request, the requests, and the
// status, headers and errors of the last one. Requests block until they end and throw GNException
// (or the foundation's GException) on failure; the object stays usable for the next request.
// GNFactory::CreateHTTP makes one.
class GNHTTPImp {
public:
    GNHTTPImp() = default;
    virtual ~GNHTTPImp();
    GNHTTPImp(const GNHTTPImp&) = delete;
    GNHTTPImp& operator=(const GNHTTPImp&) = delete;

    virtual void SetURL(const GString& inURL) = 0;
    virtual void SetTimeout(int inSeconds) = 0;
    virtual int GetTimeout() = 0;
    // Schemes: 0 Basic, 1 Digest, 4 NTLM, 5 Negotiate with user and password; 2 and 6 send the
    // value as the Authorization header (6: "Bearer <token>"); 3 none.
    virtual void SetAuthorization(int inScheme, const GBuffer& inValue) = 0;
    virtual void SetUser(const GString& inUser) = 0;
    virtual void SetPassword(const GString& inPassword) = 0;
    // 0 IPv4, 1 IPv6, 2 either.
    virtual void SetIPVersion(int inMode) = 0;
    virtual void SetFilePaths(const GTable<GNHTTPFilePath>& inFiles) = 0;
    // (part name, local file path) pairs.
    virtual void SetFiles(const GTable<GBufferPair>& inFiles) = 0;
    // (name, value) pairs: parts of a multipart upload, or for a plain Post without body the body
    // "name=value&..." with the bytes as they are given (encode values before, where needed).
    virtual void SetFormFields(const GTable<GBufferPair>& inFields) = 0;
    virtual void SetPostData(const GBuffer& inBody, const GBuffer& inContentType) = 0;
    // Forgets body, content type, form fields and files; URL, query and authorization stay.
    virtual void ResetRequest() = 0;
    virtual void Post(GBuffer& outResponse, GProgressor* ioProgressor) = 0;
    virtual void Put(GBuffer& outResponse, GProgressor* ioProgressor) = 0;
    virtual void Head(GProgressor* ioProgressor) = 0;
    virtual void Get(GBuffer& outResponse, GProgressor* ioProgressor) = 0;
    virtual void Delete(GBuffer& outResponse, GProgressor* ioProgressor) = 0;
    // The last answer's status line; false when there is none that parses.
    virtual bool GetStatus(GString& outVersion, int& outCode, GString& outReason) = 0;
    virtual void GetLastErrorText(GString& outText) = 0;
    virtual void GetErrorDetails(GTable<GString>& outDetails) = 0;
    // (name, value) pairs joined to the URL's query by Get and Head, the bytes as they are given
    // (encode values before, where needed).
    virtual void SetQueryParameters(const GTable<GBufferPair>& inParameters) = 0;
    virtual void SetResponseFile(const GPathName& inFile) = 0;
    virtual void DownloadToFile(const GPathName& inTarget, GProgressor* ioProgressor) = 0;
    virtual void DownloadToBuffer(GBuffer& outResponse, GProgressor* ioProgressor) = 0;
    // From another thread: ends the running request. The kit forgets an interrupt that comes before
    // the request's transfer begins; a caller that must end the request repeats it until it ends.
    virtual void Interrupt() = 0;
    virtual int GetResponseHeaderCount() = 0;
    virtual void GetResponseHeaderName(int inIndex, GBuffer& outName) = 0;
    virtual void GetResponseHeaderValue(int inIndex, GBuffer& outValue) = 0;
    virtual void SetExtraHeaders(const GBuffer& inLines) = 0;
    virtual void GetExtraHeaders(GBuffer& outLines) = 0;
    virtual void SetResumeEnabled(bool inEnabled) = 0;
    virtual void SetResumeFolder(const GPathName& inFolder) = 0;
    // The kit follows redirects that keep the scheme (true) or none (false).
    virtual void SetKitProperty21(bool inEnabled) = 0;
    virtual void SetEncodeURL(bool inEncode) = 0;
    virtual void SetProxy(bool inEnabled, const GString& inHost, int inPort, const GString& inUser,
                          const GString& inPassword, int inValue) = 0;
    virtual void SetUseInternalSecurityAPI(bool inUse) = 0;
    virtual void GetProxy(bool& outEnabled, GString& outHost, int& outPort, GString& outUser,
                          GString& outPassword, int& outValue) = 0;
    virtual void SetSSLEnabledProtocols(const int inProtocols) = 0;
    virtual void SetSSLEnabledCipherSuites(const GBuffer& inSuites) = 0;
    virtual void SetTempFilePath(const GBuffer& inFolder) = 0;
    virtual void SetKeepAlive(bool inKeepAlive) = 0;
    virtual void SetChunkSize(unsigned int inBytes) = 0;
    virtual void ProcessEvents() = 0;
};
