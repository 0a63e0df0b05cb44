/*
 * Builds the WebUpload component's dispatch table and runs its upload. AddFile and AddFormField
 * collect (name, value) pairs in call order. Upload turns those pairs into a multipart body and
 * posts it through the shared HTTP exchange. Reset empties both lists along with the request
 * settings. Upload progress reaches the caller as UploadProgress events, one for each distinct
 * percentage.
 */
#include "platform/ipworks/http/KitWebUploadComponent.h"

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
    static const RequestPropertyNumbers kShared{
        Property::kAuthorization, Property::kAuthScheme, Property::kLocalFile,   Property::kOtherHeaders,
        Property::kHeaderCount,   Property::kHeaderName, Property::kHeaderValue, Property::kPassword,
        Property::kStatusLine,    Property::kTimeout,    Property::kURL,         Property::kUser};
    static const ComponentTable<C> sTable(
        RequestProperties<C>(
            kShared,
            {
                Int64Property<C>(
                    Property::kProperty56, [](C& c, int64_t v) { return c.mProperty56 = v, c.Succeed(); },
                    [](C& c) { return c.mProperty56; }),
            }),
        {
            {Method::kAddFile,
             [](C& c, MethodCall& call) {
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
        // The body is built from the lists as they stand at this call. A RequestFileError it
        // throws ends the upload before any request is sent, as HTTPResult::kRequestFile with the
        // error's message.
        body = std::make_unique<MultipartBody>(mFields, mFiles);
    } catch (const RequestFileError& failure) {
        return Fail(IPWorks::HTTPResult::kRequestFile, failure.what());
    }
    // Reset before each upload so that its first percentage is raised even when it equals where
    // the previous upload stopped, for example 100.
    mLastPercent = -1;
    // The only extra header is the body's Content-Type, taken from the body object rather than
    // built here.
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
    // Repeated reports of one percentage raise no event. A handler that answers non-zero aborts
    // the transfer.
    if (inPercent == mLastPercent)
        return Outcome();
    mLastPercent = inPercent;
    EventValues values;
    values.AddInt(inPercent);
    return RaiseEvent(IPWorks::WebUploadNumbers::Event::kUploadProgress, values) == 0 ? Outcome() : Aborted();
}

}  // namespace IPWorksKit
