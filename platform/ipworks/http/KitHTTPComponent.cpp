/*
 * Builds the HTTP component's table of properties and methods, and turns each verb method into one
 * exchange. The table joins the shared request properties in kShared with this component's own:
 * the body source, the content type, proxy fields kept in the transfer settings, the redirect
 * policy, and three properties that read and rewrite one part of the current URL. Each verb method
 * goes through Request, which picks the body and Content-Type header for POST and PUT and hands
 * all of it to RunRequest of the base class. Reset clears the request fields here and in the base
 * class.
 */
#include "platform/ipworks/http/KitHTTPComponent.h"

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

// The parts of the URL; all empty or 0 while it is no absolute URL.
URLParts URLPartsOf(const std::string& inURL)
{
    // Whatever ParseURL left in parts on failure is dropped and a default URLParts is returned, so
    // the URL getters below show empty text or port 0 rather than a partly filled result.
    URLParts parts;
    return ParseURL(inURL, parts) ? parts : URLParts();
}

}  // namespace

HTTPComponent::HTTPComponent(const ComponentSetup& inSetup) : HTTPExchangeComponent(inSetup) {}

HTTPComponent::~HTTPComponent() = default;

const ComponentTable<HTTPComponent>& HTTPComponent::Table()
{
    using Text = const std::string&;
    // The numbers of the request properties common to the exchange components; RequestProperties
    // gets them together with this component's own list below.
    static const RequestPropertyNumbers kShared{
        Property::kAuthorization, Property::kAuthScheme, Property::kLocalFile,   Property::kOtherHeaders,
        Property::kHeaderCount,   Property::kHeaderName, Property::kHeaderValue, Property::kPassword,
        Property::kStatusLine,    Property::kTimeout,    Property::kURL,         Property::kUser};
    // Built once, on the first call, and shared by every HTTPComponent; the lambdas get the
    // component as c and keep no state of their own. Each setter stores its value and then yields
    // c.Succeed() through the comma operator. The port, scheme and host properties keep no field:
    // their setters rebuild the whole URL with WithPort, WithScheme or WithHost and store it
    // through SetURL, and their getters parse it anew, so a URL that does not parse reads back
    // empty or 0.
    static const ComponentTable<C> sTable(
        RequestProperties<C>(
            kShared,
            {
                TextProperty<C>(
                    Property::kAttachedFile, [](C& c, Text v) { return c.mAttachedFile = v, c.Succeed(); },
                    [](C& c) { return c.mAttachedFile; }),
                TextProperty<C>(
                    Property::kContentType, [](C& c, Text v) { return c.mContentType = v, c.Succeed(); },
                    [](C& c) { return c.mContentType; }),
                IntProperty<C>(
                    Property::kProperty21,
                    [](C& c, int v) {
                        // Values outside 0 to 2 are refused and the policy stays as it was;
                        // OnRedirect reads 1 as follow always and 2 as follow only when the scheme
                        // stays the same.
                        if (v < 0 || v > 2)
                            return c.Fail(IPWORKS_ERROR_INVALID_VALUE,
                                          c.Name() + ": redirect policy 0, 1 or 2");
                        c.SetFollowRedirects(v);
                        return c.Succeed();
                    },
                    [](C& c) { return c.GetFollowRedirects(); }),
                BytesProperty<C>(
                    Property::kPostData, [](C& c, Text v) { return c.mPostData = v, c.Succeed(); },
                    [](C& c) { return c.mPostData; }),
                TextProperty<C>(
                    Property::kProxyPassword,
                    [](C& c, Text v) { return c.GetTransferSettings().proxyPassword = v, c.Succeed(); },
                    nullptr),
                IntProperty<C>(
                    Property::kProxyPort,
                    [](C& c, int v) { return c.GetTransferSettings().proxyPort = v, c.Succeed(); },
                    [](C& c) { return c.GetTransferSettings().proxyPort; }),
                TextProperty<C>(
                    Property::kProxyServer,
                    [](C& c, Text v) { return c.GetTransferSettings().proxyServer = v, c.Succeed(); },
                    [](C& c) { return c.GetTransferSettings().proxyServer; }),
                IntProperty<C>(
                    Property::kProxySSL,
                    [](C& c, int v) {
                        // Only the value kProxyTunnel switches tunnelling on; any other value
                        // switches it off, and the getter then reads 0, so setting 1 or 2 reads
                        // back 0.
                        c.GetTransferSettings().proxyTunnel = v == kProxyTunnel;
                        return c.Succeed();
                    },
                    [](C& c) { return c.GetTransferSettings().proxyTunnel ? kProxyTunnel : 0; }),
                TextProperty<C>(
                    Property::kProxyUser,
                    [](C& c, Text v) { return c.GetTransferSettings().proxyUser = v, c.Succeed(); },
                    [](C& c) { return c.GetTransferSettings().proxyUser; }),
                TextProperty<C>(
                    Property::kRange, [](C& c, Text v) { return c.SetRange(v), c.Succeed(); },
                    [](C& c) { return c.GetRange(); }),
                Int64Property<C>(
                    Property::kProperty55, [](C& c, int64_t v) { return c.mProperty55 = v, c.Succeed(); },
                    [](C& c) { return c.mProperty55; }),
                IntProperty<C>(
                    Property::kProperty59, [](C& c, int v) { return c.SetURL(WithPort(c.GetURL(), v)); },
                    [](C& c) { return URLPartsOf(c.GetURL()).port; }),
                TextProperty<C>(
                    Property::kProperty60, [](C& c, Text v) { return c.SetURL(WithScheme(c.GetURL(), v)); },
                    [](C& c) { return URLPartsOf(c.GetURL()).scheme; }),
                TextProperty<C>(
                    Property::kProperty61, [](C& c, Text v) { return c.SetURL(WithHost(c.GetURL(), v)); },
                    [](C& c) { return URLPartsOf(c.GetURL()).host; }),
            }),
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
    // A non-empty URL argument replaces the stored URL, which then stays for later calls and for
    // the URL property; an empty argument reuses the stored one.
    const std::string url = ioCall.Text(0);
    if (!url.empty())
        SetURL(url);
    // RunRequest receives only a raw pointer; the body is destroyed when Request returns.
    std::unique_ptr<RequestBody> body;
    std::vector<std::string> headers;
    // Only POST and PUT carry a body and a Content-Type. An attached file wins over PostData when
    // both are set, and with neither the request goes out without a body.
    if (inMethod == "POST" || inMethod == "PUT") {
        try {
            if (!mAttachedFile.empty())
                body = MakeFileBody(mAttachedFile);
            else if (!mPostData.empty())
                body = MakeTextBody(mPostData);
        } catch (const RequestFileError& failure) {
            // A RequestFileError while building the body fails the call with its own text, before
            // RunRequest runs.
            return Fail(IPWorks::HTTPResult::kRequestFile, failure.what());
        }
        if (!mContentType.empty())
            headers.push_back("Content-Type: " + mContentType);
    }
    return RunRequest(inMethod, body.get(), std::move(headers));
}

int HTTPComponent::Reset()
{
    // ClearRequest empties the URL, credentials, headers, range and the last answer in the base
    // class; then this component's body source and content type are cleared.
    ClearRequest();
    mAttachedFile.clear();
    mContentType.clear();
    mPostData.clear();
    return Succeed();
}

}  // namespace IPWorksKit
