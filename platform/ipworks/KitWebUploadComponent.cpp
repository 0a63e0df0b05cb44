/*
 * Maps the web upload component's property and method numbers onto its members, most of them
 * inherited from HTTPExchangeComponent, and gathers form fields and files for a multipart POST.
 * AddFile and AddFormField append pairs to mFiles and mFields. Upload builds a MultipartBody from
 * both lists and sends it through RunRequest. Reset empties both lists along with the request
 * state. While the request runs, OnRequestProgress raises an upload-progress event once for each
 * new percentage and turns a nonzero event result into an abort.
 */
#include "platform/ipworks/KitWebUploadComponent.h"

#include "platform/ipworks/IPWorksNumbers.h"

#include <memory>

namespace IPWorksKit {

namespace {

namespace Property = IPWorks::WebUploadNumbers::Property;
namespace Method = IPWorks::WebUploadNumbers::Method;
using C = WebUploadComponent;

}  // namespace

WebUploadComponent::WebUploadComponent(const ComponentSetup& inSetup) : HTTPExchangeComponent(inSetup) {}

WebUploadComponent::~WebUploadComponent() = default;

const ComponentTable<WebUploadComponent>& WebUploadComponent::Table()
{
    // A nullptr marks a missing side: HeaderCount and StatusLine have no setter, and Password has
    // no getter.
    static const ComponentTable<C> sTable(
        {
            TextProperty<C>(
                Property::kAuthorization, [](C& c, const std::string& v) { return c.SetAuthorization(v); },
                [](C& c) { return c.GetAuthorization(); }),
            IntProperty<C>(
                Property::kAuthScheme, [](C& c, int v) { return c.SetAuthScheme(v); },
                [](C& c) { return c.GetAuthScheme(); }),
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
            TextProperty<C>(Property::kStatusLine, nullptr, [](C& c) { return c.GetStatusLine(); }),
            IntProperty<C>(
                Property::kTimeout, [](C& c, int v) { return c.SetTimeout(v); },
                [](C& c) { return c.GetTimeout(); }),
            Int64Property<C>(
                Property::kProperty56, [](C& c, int64_t v) { return c.mProperty56 = v, c.Succeed(); },
                [](C& c) { return c.mProperty56; }),
            TextProperty<C>(
                Property::kURL, [](C& c, const std::string& v) { return c.SetURL(v); },
                [](C& c) { return c.GetURL(); }),
            TextProperty<C>(
                Property::kUser, [](C& c, const std::string& v) { return c.SetUser(v); },
                [](C& c) { return c.GetUser(); }),
        },
        {
            {Method::kAddFile,
             [](C& c, MethodCall& call) {
                 // The call's first and second texts are kept as one pair, in the order given.
                 // Duplicates are not merged, and nothing is opened until Upload.
                 c.mFiles.emplace_back(call.Text(0), call.Text(1));
                 return c.Succeed();
             }},
            {Method::kAddFormField,
             [](C& c, MethodCall& call) {
                 c.mFields.emplace_back(call.Text(0), call.Text(1));
                 return c.Succeed();
             }},
            ConfigMethod<C>(Method::kConfig),
            {Method::kInterrupt, [](C& c, MethodCall&) { return c.Interrupt(); }, true},
            {Method::kReset, [](C& c, MethodCall&) { return c.Reset(); }},
            {Method::kUpload, [](C& c, MethodCall&) { return c.Upload(); }},
        });
    return sTable;
}

int WebUploadComponent::Upload()
{
    std::unique_ptr<MultipartBody> body;
    try {
        // The body is built from the lists as they stand. A RequestFileError becomes kRequestFile
        // with its text, and then no request is sent.
        body = std::make_unique<MultipartBody>(mFields, mFiles);
    } catch (const RequestFileError& failure) {
        return Fail(IPWorks::HTTPResult::kRequestFile, failure.what());
    }
    // Set to -1 so that the first report of this upload, even 0, is not taken as a repeat of an
    // earlier upload's last percentage.
    mLastPercent = -1;
    // RunRequest gets only the body's pointer; the unique_ptr here keeps the body alive until the
    // call returns.
    return RunRequest("POST", body.get(), {"Content-Type: " + body->ContentType()});
}

int WebUploadComponent::Reset()
{
    ClearRequest();
    mFields.clear();
    mFiles.clear();
    return Succeed();
}

Outcome WebUploadComponent::OnRequestProgress(int inPercent)
{
    // A repeated percentage raises no event and lets the request go on.
    if (inPercent == mLastPercent)
        return Outcome();
    mLastPercent = inPercent;
    EventValues values;
    values.AddInt(inPercent);
    // A nonzero answer from the event handler aborts the request.
    return RaiseEvent(IPWorks::WebUploadNumbers::Event::kUploadProgress, values) == 0 ? Outcome() : Aborted();
}

}  // namespace IPWorksKit
