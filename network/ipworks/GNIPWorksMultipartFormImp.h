#pragma once

#include "network/GNMultipartFormImp.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksClasses.h"

// The multipart form parser over the kit's MIME component. The kit decodes file parts into a
// private folder and removes it, with the decoded files, when this object goes.
class GNIPWorksMultipartFormImp : public GNMultipartFormImp {
public:
    GNIPWorksMultipartFormImp() = default;

    void SetFields(const GTable<GString>& inNames, bool inNamesArePatterns) override;
    void SetFileField(const GString& inName, bool inIsFile) override;
    void SetTempFolder(const GPathName& inFolder) override;
    bool ParseWithHeaders(const GTable<GNMultipartHeader>& inHeaders, const GPathName& inBody) override;
    bool ParseWithHeaderText(const GString& inHeaderText, const GPathName& inBody) override;
    bool ParseFile(const GPathName& inMessage) override;
    void GetErrorDetails(GString& outText) override;
    int32 GetPartCount() override;
    void GetPartName(int32 inIndex, GString& outName) override;
    void GetPartValue(int32 inIndex, GString& outValue) override;
    void GetPartFileName(int32 inIndex, GString& outName) override;
    void GetPartFile(int32 inIndex, GPathName& outFile) override;
    void GetPartProperty13(int32 inIndex, GString& outText) override;
    void GetPartProperty14(int32 inIndex, GString& outText) override;
    void GetPartProperty10(int32 inIndex, GString& outText) override;
    void GetPartProperty11(int32 inIndex, GString& outText) override;
    void GetPartProperty19(int32 inIndex, GString& outText) override;
    int32 GetHeaderCount() override;
    void GetHeaderName(int32 inIndex, GString& outName) override;
    void GetHeaderValue(int32 inIndex, GString& outValue) override;

    // True when a declared field of that name exists and takes a file.
    bool IsFileField(const GString& inName);

    // The kit's MIME object; its error events become error details.
    class MIMEProxy : public GNIPWorksComponent<IPWorks::MIME> {
    public:
        int Config(const GString& inSetting);
        int SetHeadersText(const GString& inText);
        // The message to decode: the kit takes the system path of the message file.
        int SetMessage(const GBuffer& inBytes);
        // A header field of the message, by index below the header count; texts go as UTF-8.
        int SetHeaderName(int32 inIndex, const GString& inName);
        int SetHeaderValue(int32 inIndex, const GString& inValue);
        // The decoded content of a part up to its first zero byte; empty beyond the parts.
        GString GetPartText(int32 inIndex);

    protected:
        int FireError(IPWorks::EventRecord& ioEvent) override;
    };

private:
    const GNMultipartField* FindField(const GString& inName);
    // Whether the part at the index belongs to a file field.
    bool IsFilePart(int32 inIndex);
    void GetPartText(int32 inProperty, int32 inIndex, GString& outText);
    // A refusal of the kit as an error detail; always false.
    bool AddKitError(int inCode);
    bool DecodeFile(const GPathName& inFile);
    bool ValidateParts();

    MIMEProxy mMIME;
    GTable<GNMultipartField> mFields;
    bool mNamesArePatterns = false;
};
