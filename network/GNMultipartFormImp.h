#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

// A declared field of a multipart form: a literal name or a pattern, and whether it takes a file.
struct GNMultipartField {
    GString name;
    bool isFileField = false;
};

template <>
struct GIsRelocatable<GNMultipartField> : std::true_type {};

// One header field of a received message.
struct GNMultipartHeader {
    GString name;
    GString value;
};

template <>
struct GIsRelocatable<GNMultipartHeader> : std::true_type {};

// Takes apart a received multipart/form-data body and checks it against the declared fields:
// every part must belong to a declared field, and a part of a field that is not a file field
// holds at most kMaxFieldSize bytes. The parse operations return false with error details
// instead of throwing.
class GNMultipartFormImp {
public:
    static constexpr int32 kMaxFieldSize = 1024;

    GNMultipartFormImp() = default;
    virtual ~GNMultipartFormImp() = default;
    GNMultipartFormImp(const GNMultipartFormImp&) = delete;
    GNMultipartFormImp& operator=(const GNMultipartFormImp&) = delete;

    // Names are regular expressions (whole-name match) when inNamesArePatterns is true.
    virtual void SetFields(const GTable<GString>& inNames, bool inNamesArePatterns) = 0;
    // Marks every field of exactly that name (the pattern text itself in pattern mode).
    virtual void SetFileField(const GString& inName, bool inIsFile) = 0;
    // Where file parts are decoded to (a private folder is made inside it).
    virtual void SetTempFolder(const GPathName& inFolder) = 0;

    virtual bool ParseWithHeaders(const GTable<GNMultipartHeader>& inHeaders, const GPathName& inBody) = 0;
    virtual bool ParseWithHeaderText(const GString& inHeaderText, const GPathName& inBody) = 0;
    // The file starts with the message's own header lines.
    virtual bool ParseFile(const GPathName& inMessage) = 0;
    virtual void GetErrorDetails(GString& outText) = 0;

    virtual int32 GetPartCount() = 0;
    virtual void GetPartName(int32 inIndex, GString& outName) = 0;
    // Empty for a file field's part.
    virtual void GetPartValue(int32 inIndex, GString& outValue) = 0;
    // The file name the client sent, for a file field's part; otherwise empty.
    virtual void GetPartFileName(int32 inIndex, GString& outName) = 0;
    // The file the part was decoded into, for a file field's part; otherwise empty. It lives as
    // long as this object and until the next parse.
    virtual void GetPartFile(int32 inIndex, GPathName& outFile) = 0;
    virtual void GetPartProperty13(int32 inIndex, GString& outText) = 0;
    virtual void GetPartProperty14(int32 inIndex, GString& outText) = 0;
    virtual void GetPartProperty10(int32 inIndex, GString& outText) = 0;
    virtual void GetPartProperty11(int32 inIndex, GString& outText) = 0;
    virtual void GetPartProperty19(int32 inIndex, GString& outText) = 0;
    virtual int32 GetHeaderCount() = 0;
    virtual void GetHeaderName(int32 inIndex, GString& outName) = 0;
    virtual void GetHeaderValue(int32 inIndex, GString& outValue) = 0;
};
