/*
 * Implements the HTTP component on top of HTTPExchangeComponent. Its table maps numbered
 * properties to request settings, proxy settings and parts of the URL, and numbered methods to
 * Request calls with the matching verb. Request settles the URL, builds an optional body and
 * Content-Type header for POST and PUT, and hands everything to RunRequest. Reset clears the base
 * class's request state along with the fields kept only here.
 */
#include "platform/ipworks/KitHTTPComponent.h"

#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitURL.h"

#include <memory>
#include <vector>

namespace IPWorksKit {

namespace {

namespace Property = IPWorks::HTTPNumbers::Property;
namespace Method = IPWorks::HTTPNumbers::Method;
using C = HTTPComponent;

// The proxy setting that sends every request through a CONNECT tunnel.
constexpr int kProxyTunnel = 3;

}  // namespace

HTTPComponent::HTTPComponent(const ComponentSetup& inSetup) : HTTPExchangeComponent(inSetup) {}

HTTPComponent::~HTTPComponent() = default;

const ComponentTable<HTTPComponent>& HTTPComponent::Table()
{
    // Built once on first use and shared by every HTTP handle. Lambdas of the form `return c.x =
    // v, c.Succeed();` use the comma operator: the store happens first, and Succeed's IPWORKS_OK
    // becomes the result.
    static const ComponentTable<C> sTable(
        {
            TextProperty<C>(
                Property::kAttachedFile,
                [](C& c, const std::string& v) { return c.mAttachedFile = v, c.Succeed(); },
                [](C& c) { return c.mAttachedFile; }),
            TextProperty<C>(
                Property::kAuthorization, [](C& c, const std::string& v) { return c.SetAuthorization(v); },
                [](C& c) { return c.GetAuthorization(); }),
            IntProperty<C>(
                Property::kAuthScheme, [](C& c, int v) { return c.SetAuthScheme(v); },
                [](C& c) { return c.GetAuthScheme(); }),
            TextProperty<C>(
                Property::kContentType,
                [](C& c, const std::string& v) { return c.mContentType = v, c.Succeed(); },
                [](C& c) { return c.mContentType; }),
            IntProperty<C>(
                Property::kProperty21,
                [](C& c, int v) {
                    // Only 0, 1 and 2 are stored; a value such as 3 fails and leaves the redirect
                    // policy unchanged.
                    if (v < 0 || v > 2)
                        return c.Fail(IPWORKS_ERROR_INVALID_VALUE, c.Name() + ": redirect policy 0, 1 or 2");
                    c.SetFollowRedirects(v);
                    return c.Succeed();
                },
                [](C& c) { return c.GetFollowRedirects(); }),
            TextProperty<C>(
                Property::kLocalFile, [](C& c, const std::string& v) { return c.SetLocalFile(v); },
                [](C& c) { return c.GetLocalFile(); }),
            TextProperty<C>(
                Property::kOtherHeaders, [](C& c, const std::string& v) { return c.SetOtherHeaders(v); },
                [](C& c) { return c.GetOtherHeaders(); }),
            IntProperty<C>(Property::kHeaderCount, nullptr, [](C& c) { return c.GetHeaderCount(); }),
            ResponseHeaderProperty<C>(Property::kHeaderName, &HTTPExchangeComponent::GetHeaderName),
            ResponseHeaderProperty<C>(Property::kHeaderValue, &HTTPExchangeComponent::GetHeaderValue),
            TextProperty<C>(
                Property::kPassword, [](C& c, const std::string& v) { return c.SetPassword(v); }, nullptr),
            BytesProperty<C>(
                Property::kPostData, [](C& c, const std::string& v) { return c.mPostData = v, c.Succeed(); },
                [](C& c) { return c.mPostData; }),
            TextProperty<C>(
                Property::kProxyPassword,
                [](C& c, const std::string& v) {
                    // No getter is given, so the facade's Get answers IPWORKS_ERROR_WRITE_ONLY for
                    // this property.
                    return c.GetTransferSettings().proxyPassword = v, c.Succeed();
                },
                nullptr),
            IntProperty<C>(
                Property::kProxyPort,
                [](C& c, int v) { return c.GetTransferSettings().proxyPort = v, c.Succeed(); },
                [](C& c) { return c.GetTransferSettings().proxyPort; }),
            TextProperty<C>(
                Property::kProxyServer,
                [](C& c, const std::string& v) {
                    return c.GetTransferSettings().proxyServer = v, c.Succeed();
                },
                [](C& c) { return c.GetTransferSettings().proxyServer; }),
            IntProperty<C>(
                Property::kProxySSL,
                [](C& c, int v) {
                    // Only 3 turns tunnelling on. Any other value, 1 or 2 for example, is stored
                    // as off and reads back as 0.
                    c.GetTransferSettings().proxyTunnel = v == kProxyTunnel;
                    return c.Succeed();
                },
                [](C& c) { return c.GetTransferSettings().proxyTunnel ? kProxyTunnel : 0; }),
            TextProperty<C>(
                Property::kProxyUser,
                [](C& c, const std::string& v) { return c.GetTransferSettings().proxyUser = v, c.Succeed(); },
                [](C& c) { return c.GetTransferSettings().proxyUser; }),
            TextProperty<C>(
                Property::kRange, [](C& c, const std::string& v) { return c.SetRange(v), c.Succeed(); },
                [](C& c) { return c.GetRange(); }),
            TextProperty<C>(Property::kStatusLine, nullptr, [](C& c) { return c.GetStatusLine(); }),
            IntProperty<C>(
                Property::kTimeout, [](C& c, int v) { return c.SetTimeout(v); },
                [](C& c) { return c.GetTimeout(); }),
            Int64Property<C>(
                Property::kProperty55, [](C& c, int64_t v) { return c.mProperty55 = v, c.Succeed(); },
                [](C& c) { return c.mProperty55; }),
            TextProperty<C>(
                Property::kURL, [](C& c, const std::string& v) { return c.SetURL(v); },
                [](C& c) { return c.GetURL(); }),
            IntProperty<C>(
                Property::kProperty59, [](C& c, int v) { return c.SetURL(WithPort(c.GetURL(), v)); },
                [](C& c) {
                    // Port, scheme and host are not stored on their own. Each is parsed from the
                    // current URL on read, and each set rebuilds the URL around the new part. A
                    // URL that does not parse reads as 0 or an empty text.
                    URLParts parts;
                    return ParseURL(c.GetURL(), parts) ? parts.port : 0;
                }),
            TextProperty<C>(
                Property::kProperty60,
                [](C& c, const std::string& v) { return c.SetURL(WithScheme(c.GetURL(), v)); },
                [](C& c) {
                    URLParts parts;
                    return ParseURL(c.GetURL(), parts) ? parts.scheme : std::string();
                }),
            TextProperty<C>(
                Property::kProperty61,
                [](C& c, const std::string& v) { return c.SetURL(WithHost(c.GetURL(), v)); },
                [](C& c) {
                    URLParts parts;
                    return ParseURL(c.GetURL(), parts) ? parts.host : std::string();
                }),
            TextProperty<C>(
                Property::kUser, [](C& c, const std::string& v) { return c.SetUser(v); },
                [](C& c) { return c.GetUser(); }),
        },
        {
            ConfigMethod<C>(Method::kConfig),
            {Method::kDelete, [](C& c, MethodCall& call) { return c.Request("DELETE", call); }},
            // Nothing waits in the background: requests run to their end inside their method.
            {Method::kProcessEvents, [](C& c, MethodCall&) { return c.Succeed(); }},
            {Method::kGet, [](C& c, MethodCall& call) { return c.Request("GET", call); }},
            {Method::kHead, [](C& c, MethodCall& call) { return c.Request("HEAD", call); }},
            {Method::kInterrupt, [](C& c, MethodCall&) { return c.Interrupt(); }, true},
            {Method::kPost, [](C& c, MethodCall& call) { return c.Request("POST", call); }},
            {Method::kPut, [](C& c, MethodCall& call) { return c.Request("PUT", call); }},
            {Method::kReset, [](C& c, MethodCall&) { return c.Reset(); }},
        });
    return sTable;
}

int HTTPComponent::Request(const std::string& inMethod, MethodCall& ioCall)
{
    // A non-empty URL argument replaces the URL property before the request; an empty one keeps
    // the current URL.
    const std::string url = ioCall.Text(0);
    if (!url.empty())
        SetURL(url);
    std::unique_ptr<RequestBody> body;
    std::vector<std::string> headers;
    // Only POST and PUT carry a body. For DELETE, GET and HEAD, the attached file, post data and
    // content type are ignored.
    if (inMethod == "POST" || inMethod == "PUT") {
        try {
            // The attached file wins when both it and post data are set. With neither, the request
            // goes out without a body.
            if (!mAttachedFile.empty())
                body = MakeFileBody(mAttachedFile);
            else if (!mPostData.empty())
                body = MakeTextBody(mPostData);
        } catch (const RequestFileError& failure) {
            // A file that cannot be used fails the request before RunRequest is reached, and the
            // exception's text becomes the last error.
            return Fail(IPWorks::HTTPResult::kRequestFile, failure.what());
        }
        if (!mContentType.empty())
            headers.push_back("Content-Type: " + mContentType);
    }
    // RunRequest gets a raw pointer, which may be null. The unique_ptr frees the body when Request
    // returns.
    return RunRequest(inMethod, body.get(), std::move(headers));
}

int HTTPComponent::Reset()
{
    // The base class's request state is cleared first, then the attached file, content type and
    // post data, which live only in this class.
    ClearRequest();
    mAttachedFile.clear();
    mContentType.clear();
    mPostData.clear();
    return Succeed();
}

}  // namespace IPWorksKit
