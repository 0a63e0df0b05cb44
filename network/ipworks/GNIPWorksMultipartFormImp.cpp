/*
 * Parses a multipart form through the kit's MIME component. SetFields declares the allowed part
 * names, either as exact names or as regex patterns, and SetFileField marks which of them take
 * files. Each of the three parse calls first sets the message headers, then has the kit decode the
 * message file, then checks every decoded part against the declared fields. A refusal from the
 * kit, an error event or a failed check becomes an error detail on the MIME proxy and makes the
 * parse return false; GetErrorDetails reads those details back. The part accessors read the kit's
 * per-part properties by index, and the value, file name and file accessors also consult the field
 * declarations.
 */
#include "network/ipworks/GNIPWorksMultipartFormImp.h"

#include "foundation/core/GRegex.h"
#include "foundation/core/GUTF8Encoding.h"

namespace {

namespace Property = IPWorks::MIMENumbers::Property;
namespace Method = IPWorks::MIMENumbers::Method;

GBuffer UTF8(const GString& inText)
{
    return inText.ToBuffer(GUTF8Encoding::GetDefault());
}

GString FormatKitError(int inCode, const GString& inText)
{
    return GString("[") + GString(inCode) + GString("] ") + inText;
}

}  // namespace

int GNIPWorksMultipartFormImp::MIMEProxy::Config(const GString& inSetting)
{
    return KitConfig(UTF8(inSetting));
}

int GNIPWorksMultipartFormImp::MIMEProxy::SetHeadersText(const GString& inText)
{
    return KitSetText(Property::kHeadersText, UTF8(inText));
}

int GNIPWorksMultipartFormImp::MIMEProxy::SetMessage(const GBuffer& inBytes)
{
    return KitSetBytes(Property::kMessage, inBytes);
}

int GNIPWorksMultipartFormImp::MIMEProxy::SetHeaderName(int32 inIndex, const GString& inName)
{
    return KitSetText(Property::kHeaderName, UTF8(inName), inIndex);
}

int GNIPWorksMultipartFormImp::MIMEProxy::SetHeaderValue(int32 inIndex, const GString& inValue)
{
    return KitSetText(Property::kHeaderValue, UTF8(inValue), inIndex);
}

GString GNIPWorksMultipartFormImp::MIMEProxy::GetPartText(int32 inIndex)
{
    return GString(KitGetText(Property::kPartText, inIndex), GUTF8Encoding::GetDefault(), true);
}

int GNIPWorksMultipartFormImp::MIMEProxy::FireError(IPWorks::EventRecord& ioEvent)
{
    // Argument 0 of the error event is taken as the code and argument 1 as the text; the pair is
    // kept as a "[code] text" detail.
    AddErrorDetail(FormatKitError(ioEvent.Int(0), GNKitTextToString(ioEvent.Text(1))));
    return 0;
}

void GNIPWorksMultipartFormImp::SetFields(const GTable<GString>& inNames, bool inNamesArePatterns)
{
    mNamesArePatterns = inNamesArePatterns;
    // Empties the table from its end. File marks from an earlier call are lost, so SetFileField
    // must come after SetFields.
    while (!mFields.IsEmpty())
        mFields.RemoveAt(mFields.GetCount() - 1);
    mFields.Reserve(inNames.GetCount());
    for (const GString& name : inNames)
        mFields.Append(GNMultipartField{name, false});
}

void GNIPWorksMultipartFormImp::SetFileField(const GString& inName, bool inIsFile)
{
    // Updates every field whose declared text equals the name, duplicates included. In pattern
    // mode this compares the pattern text itself and does not match against it. An unknown name
    // changes nothing.
    for (GNMultipartField& field : mFields) {
        if (field.name == inName)
            field.isFileField = inIsFile;
    }
}

void GNIPWorksMultipartFormImp::SetTempFolder(const GPathName& inFolder)
{
    // The kit's TempFilePath setting, given the folder's system path.
    mMIME.Config(GString("TempFilePath=") + inFolder.GetSystemPath());
}

bool GNIPWorksMultipartFormImp::AddKitError(int inCode)
{
    // Pairs the code that the refused call returned with the kit's last error text.
    mMIME.AddErrorDetail(FormatKitError(inCode, mMIME.KitGetLastError()));
    return false;
}

bool GNIPWorksMultipartFormImp::ParseWithHeaders(const GTable<GNMultipartHeader>& inHeaders,
                                                 const GPathName& inBody)
{
    mMIME.ClearErrorDetails();
    // Clears any header text left from an earlier parse, so only the indexed headers set below
    // describe this body.
    mMIME.SetHeadersText(GString());
    // The count is set before the names and values, because a header index must be below the
    // header count.
    if (int code = mMIME.KitSetInt(Property::kHeaderCount, inHeaders.GetCount()))
        return AddKitError(code);
    for (int32 i = 0; i < inHeaders.GetCount(); ++i) {
        if (int code = mMIME.SetHeaderName(i, inHeaders[i].name))
            return AddKitError(code);
        if (int code = mMIME.SetHeaderValue(i, inHeaders[i].value))
            return AddKitError(code);
    }
    return DecodeFile(inBody);
}

bool GNIPWorksMultipartFormImp::ParseWithHeaderText(const GString& inHeaderText, const GPathName& inBody)
{
    mMIME.ClearErrorDetails();
    // A zero count drops indexed headers from an earlier parse, so only this header text applies.
    mMIME.KitSetInt(Property::kHeaderCount, 0);
    if (int code = mMIME.SetHeadersText(inHeaderText))
        return AddKitError(code);
    return DecodeFile(inBody);
}

bool GNIPWorksMultipartFormImp::ParseFile(const GPathName& inMessage)
{
    mMIME.ClearErrorDetails();
    mMIME.KitSetInt(Property::kHeaderCount, 0);
    // Both header sources are emptied, so no header from an earlier parse applies to this message.
    mMIME.SetHeadersText(GString());
    return DecodeFile(inMessage);
}

bool GNIPWorksMultipartFormImp::DecodeFile(const GPathName& inFile)
{
    mMIME.ClearErrorDetails();
    // The kit is given the file's system path as UTF-8, not the file's content.
    if (int code = mMIME.SetMessage(UTF8(inFile.GetSystemPath())))
        return AddKitError(code);
    if (int code = mMIME.KitDo(Method::kDecode))
        return AddKitError(code);
    // A successful decode is not enough: each part must also pass the field checks.
    return ValidateParts();
}

bool GNIPWorksMultipartFormImp::ValidateParts()
{
    const int32 count = GetPartCount();
    // Stops at the first bad part. For example, an undeclared part "avatar" fails with the detail
    // "Unsupported form field 'avatar'".
    for (int32 index = 0; index < count; ++index) {
        GString name;
        GetPartName(index, name);
        const GNMultipartField* field = FindField(name);
        if (field == nullptr) {
            mMIME.AddErrorDetail(GString("Unsupported form field '") + name + GString("'"));
            return false;
        }
        // Only non-file parts have a size limit here; a file part of any size passes.
        if (!field->isFileField && mMIME.KitGetInt(Property::kPartSize, index) > kMaxFieldSize) {
            mMIME.AddErrorDetail(GString("The field is too large"));
            return false;
        }
    }
    return true;
}

const GNMultipartField* GNIPWorksMultipartFormImp::FindField(const GString& inName)
{
    // In pattern mode the first declared pattern that matches the name wins, in declaration order.
    if (mNamesArePatterns) {
        const GBuffer name = UTF8(inName);
        for (const GNMultipartField& field : mFields) {
            try {
                if (RegexMatch(name, UTF8(field.name)))
                    return &field;
            } catch (const std::exception&) {
                // A pattern that does not compile matches nothing.
            }
        }
        return nullptr;
    }
    // In exact mode the first field with an equal name wins.
    for (const GNMultipartField& field : mFields) {
        if (field.name == inName)
            return &field;
    }
    return nullptr;
}

bool GNIPWorksMultipartFormImp::IsFileField(const GString& inName)
{
    const GNMultipartField* field = FindField(inName);
    // An undeclared name is never a file field.
    return field != nullptr && field->isFileField;
}

bool GNIPWorksMultipartFormImp::IsFilePart(int32 inIndex)
{
    GString name;
    // The part name is read from the kit on each call, then looked up in the declared fields.
    GetPartName(inIndex, name);
    return IsFileField(name);
}

void GNIPWorksMultipartFormImp::GetErrorDetails(GString& outText)
{
    mMIME.GetErrorDetailsText(outText);
}

int32 GNIPWorksMultipartFormImp::GetPartCount()
{
    return mMIME.KitGetInt(Property::kPartCount);
}

void GNIPWorksMultipartFormImp::GetPartText(int32 inProperty, int32 inIndex, GString& outText)
{
    // Reads any per-part or header text property of the kit by index, as UTF-8.
    outText = GString(mMIME.KitGetText(inProperty, inIndex), GUTF8Encoding::GetDefault(), true);
}

void GNIPWorksMultipartFormImp::GetPartName(int32 inIndex, GString& outName)
{
    GetPartText(Property::kPartName, inIndex, outName);
}

void GNIPWorksMultipartFormImp::GetPartValue(int32 inIndex, GString& outValue)
{
    // A file part gives an empty value; its content is reached through GetPartFile.
    if (IsFilePart(inIndex))
        outValue.Clear();
    else
        outValue = mMIME.GetPartText(inIndex);
}

void GNIPWorksMultipartFormImp::GetPartFileName(int32 inIndex, GString& outName)
{
    // A non-file part gives an empty file name.
    if (IsFilePart(inIndex))
        GetPartText(Property::kPartFileName, inIndex, outName);
    else
        outName.Clear();
}

void GNIPWorksMultipartFormImp::GetPartFile(int32 inIndex, GPathName& outFile)
{
    // Cleared first, so a non-file part, or a file part for which the kit reports no decoded path,
    // leaves an empty path.
    outFile.Clear();
    if (IsFilePart(inIndex)) {
        GString path;
        GetPartText(Property::kPartDecodedFile, inIndex, path);
        if (!path.IsEmpty())
            outFile.SetSystemPath(path);
    }
}

// These five accessors read the kit's property directly, with no file-field check.
void GNIPWorksMultipartFormImp::GetPartProperty13(int32 inIndex, GString& outText)
{
    GetPartText(Property::kPartProperty13, inIndex, outText);
}

void GNIPWorksMultipartFormImp::GetPartProperty14(int32 inIndex, GString& outText)
{
    GetPartText(Property::kPartProperty14, inIndex, outText);
}

void GNIPWorksMultipartFormImp::GetPartProperty10(int32 inIndex, GString& outText)
{
    GetPartText(Property::kPartProperty10, inIndex, outText);
}

void GNIPWorksMultipartFormImp::GetPartProperty11(int32 inIndex, GString& outText)
{
    GetPartText(Property::kPartProperty11, inIndex, outText);
}

void GNIPWorksMultipartFormImp::GetPartProperty19(int32 inIndex, GString& outText)
{
    GetPartText(Property::kPartProperty19, inIndex, outText);
}

int32 GNIPWorksMultipartFormImp::GetHeaderCount()
{
    // Reads the kit's header count property, whose value comes from the last parse's header step.
    return mMIME.KitGetInt(Property::kHeaderCount);
}

void GNIPWorksMultipartFormImp::GetHeaderName(int32 inIndex, GString& outName)
{
    // Header names and values use the same UTF-8 property read as parts, indexed by header.
    GetPartText(Property::kHeaderName, inIndex, outName);
}

void GNIPWorksMultipartFormImp::GetHeaderValue(int32 inIndex, GString& outValue)
{
    GetPartText(Property::kHeaderValue, inIndex, outValue);
}
