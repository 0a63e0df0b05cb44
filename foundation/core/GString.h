#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GEncoding;

// Text as bytes in the encoding it came in, with a counted reference to that
// encoding. Operations that must see characters work on UTF-16 (the default
// GUnicodeEncoding instance); positions and counts are UTF-16 units.
//
// "keep" in constructors and Assign: true (kKeepEncoding) keeps the given encoding
// (UTF-16 is composed to NFC); false (kToUnicode) converts byte-encoded text to
// UTF-16 unnormalised.
class GString {
public:
    static const GString Empty;
    static constexpr bool kKeepEncoding = true;
    static constexpr bool kToUnicode = false;

    GString();
    GString(const char* text);  // implicit: literals are ASCII strings
    GString(const char* text, GEncoding* encoding, bool keep);
    GString(const char* bytes, int length, GEncoding* encoding, bool keep);
    GString(const GBuffer& bytes, GEncoding* encoding, bool keep);
    GString(const unsigned short* text, bool keep);
    GString(const GString& other);
    explicit GString(int value);
    explicit GString(unsigned value);
    explicit GString(long long value);
    explicit GString(unsigned long long value);
    GString(const GBuffer& format, double value);
    GString(int decimals, double value);
    ~GString();

    GString& operator=(const GString& other);
    void AssignCString(const char* text, GEncoding* encoding, bool keep);
    void AssignBuffer(const GBuffer& bytes, GEncoding* encoding, bool keep);
    void AssignBytes(const void* bytes, int length, GEncoding* encoding, bool keep);
    void Clear();
    bool IsEmpty() const;
    GBuffer& GetBuffer();
    const GBuffer& GetBuffer() const;
    GEncoding*& GetEncoding();
    GEncoding* GetEncoding() const;
    const GBuffer& GetEncodingName() const;

    void AssignInt(int value);
    void AssignUnsigned(unsigned value);
    void AssignIntWithDigits(int value, int digits);
    void AssignReal(double value);
    void AssignRealFormatted(const GBuffer& format, double value);
    void AssignRealWithDecimals(int decimals, double value);

    int ConvertTo(GBuffer& out, GEncoding* target) const;
    GBuffer ToBuffer(GEncoding* target) const;
    void MakeUnicode();

    bool operator==(const GString& other) const;
    bool operator!=(const GString& other) const;
    bool operator<(const GString& other) const;
    bool operator>(const GString& other) const;
    bool operator<=(const GString& other) const;
    bool operator>=(const GString& other) const;

    GString& Append(const GString& other);
    GString& operator+=(const GString& other);
    uint32 Hash() const;

    void MakeLower();
    void MakeUpper();

    int ToInt() const;
    int64 ToInt64() const;
    int32 ToInt32() const;
    double ToReal() const;

    // Placeholders "%1".."%9" take arguments by number, "%s" the next one in
    // order; inserted text is not scanned again.
    GString& Format(const GTable<const GString*>& arguments);
    GString& Format1(const GString& a1);
    GString& Format2(const GString& a1, const GString& a2);
    GString& Format3(const GString& a1, const GString& a2, const GString& a3);
    GString& FormatList(const GString* first, ...);  // null-terminated
    int CountPlaceholders();

    int Find(const GString& what, int start);
    int FindChar(unsigned short unit, int start);
    int FindLastChar(unsigned short unit, int last);
    int FindAnyOf(const unsigned short* units, int count, int start);
    int FindNotChar(unsigned short unit, int start);
    int FindNotAnyOf(const unsigned short* units, int count, int start);

    GString SubString(int start, int count);
    void CopySubString(GString& out, int start, int count);

    void Insert(int index, const GString& other);
    void InsertChar(int index, unsigned short unit);
    void Remove(int index, int count);
    bool ReplaceAll(int start, GString& find, GString& with);
    bool ReplaceChar(int start, unsigned short from, unsigned short to);

private:
    void SetEncoding(GEncoding* encoding);
    void ApplyKeepRule(bool keep);
    GBuffer ToASCIIBuffer() const;
    GBuffer ToUnicodeCopy() const;
    int UnitCount() const;
    unsigned short UnitAt(int index) const;
    void SetUnitAt(int index, unsigned short unit);
    void MapUnits(int32 (*mapping)(int32));

    GBuffer mBytes;
    GEncoding* mEncoding;
};

GString operator+(const GString& left, const GString& right);
bool GStringLess(const GString& a, const GString& b);
bool LessIgnoreCase(const GString& a, const GString& b);
bool IsEncodedTextValid(const GBuffer& bytes, GEncoding* encoding);

// A string holds no pointer into itself, so tables may move it bytewise.
template <>
struct GIsRelocatable<GString> : std::true_type {};
