/*
 * Wraps the kit's WebUpload component. Callers set the target, headers, credentials and response
 * file, add file and form parts, then call Upload and read the status line and headers back. Every
 * method goes through GNIPWorksComponent, so an exception kept from an event handler is thrown by
 * whichever of these calls delivered that event, including the setters that return nothing.
 */
#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTypes.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

namespace GNWebUploadNumbers = IPWorks::WebUploadNumbers;

// The kit's WebUpload component as typed operations, each one kit call; those that say so return
// the kit's result code unchecked.
template <class WebUpload>
class GNIPWorksBaseWebUploadImp : public GNIPWorksComponent<WebUpload> {
public:
    GNIPWorksBaseWebUploadImp() = default;

    // Text properties reach the kit as the buffer's bytes plus a terminating NUL.
    void SetURL(const GBuffer& inURL) { this->KitSetText(GNWebUploadNumbers::Property::kURL, inURL); }
    void SetExtraHeaders(const GBuffer& inLines)
    {
        this->KitSetText(GNWebUploadNumbers::Property::kOtherHeaders, inLines);
    }
    void SetAuthScheme(int32 inScheme)
    {
        this->KitSetInt(GNWebUploadNumbers::Property::kAuthScheme, inScheme);
    }
    // The seconds pass as a pointer-sized integer value, not through a pointer to them.
    void SetTimeout(int32 inSeconds) { this->KitSetInt(GNWebUploadNumbers::Property::kTimeout, inSeconds); }
    // The result code is returned without a check, so a caller that ignores it sends the upload
    // with whatever the kit kept.
    int SetUser(const GBuffer& inUser)
    {
        return this->KitSetText(GNWebUploadNumbers::Property::kUser, inUser);
    }
    int SetPassword(const GBuffer& inPassword)
    {
        return this->KitSetText(GNWebUploadNumbers::Property::kPassword, inPassword);
    }
    int SetAuthorizationValue(const GBuffer& inValue)
    {
        return this->KitSetText(GNWebUploadNumbers::Property::kAuthorization, inValue);
    }
    // The file that receives the answer's body; empty for none.
    int SetResponseFile(const GBuffer& inPath)
    {
        return this->KitSetText(GNWebUploadNumbers::Property::kLocalFile, inPath);
    }
    // The header getters take an index from 0 to GetHeaderCount() minus 1.
    GBuffer GetStatusLine() { return this->KitGetText(GNWebUploadNumbers::Property::kStatusLine); }
    int32 GetHeaderCount() { return this->KitGetInt(GNWebUploadNumbers::Property::kHeaderCount); }
    GBuffer GetHeaderName(int32 inIndex)
    {
        return this->KitGetText(GNWebUploadNumbers::Property::kHeaderName, inIndex);
    }
    GBuffer GetHeaderValue(int32 inIndex)
    {
        return this->KitGetText(GNWebUploadNumbers::Property::kHeaderValue, inIndex);
    }
    // The kit's result is left to the caller's settings, which expect it to take any text.
    void Config(const GBuffer& inSetting) { this->KitConfig(inSetting); }
    // Both texts are sent with length 0. The kit may write back into them, but the
    // initializer-list KitDo copies them into a temporary table that is then dropped.
    int AddFile(const GBuffer& inPartName, const GBuffer& inPath)
    {
        return this->KitDo(GNWebUploadNumbers::Method::kAddFile, {inPartName, inPath});
    }
    int AddFormField(const GBuffer& inName, const GBuffer& inValue)
    {
        return this->KitDo(GNWebUploadNumbers::Method::kAddFormField, {inName, inValue});
    }
    int Reset() { return this->KitDo(GNWebUploadNumbers::Method::kReset); }
    // The kit's result code for the whole transfer. Reading its description needs KitGetLastError
    // before another kit call.
    int Upload() { return this->KitDo(GNWebUploadNumbers::Method::kUpload); }
};
