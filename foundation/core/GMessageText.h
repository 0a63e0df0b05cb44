#pragma once

#include "foundation/core/GRelocatable.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GPathName;

// A localisable message: a string-table id (or, with id 0, a literal text) plus
// typed arguments that fill the text's "%1".."%9" and "%s" placeholders when the
// message is rendered in the current language.
class GMessageText {
public:
    enum Kind : int32 {
        kStringID = 1,  // "s": the text of another id
        kInteger = 2,   // "i"
        kString = 3,    // "S"
        kPath = 4,      // "p"
        kMessage = 5,   // "l": a nested message
        kReal = 6       // "m": a length in points
    };

    struct Argument {
        int32 kind;
        void* value;  // heap object of the kind's type, owned by the message
    };

    // Writes a length in points as the user's measurement unit would show it.
    using MeasurementFormatter = void (*)(GString& outText, int inDecimals, double inPoints);

    GMessageText();
    explicit GMessageText(int32 inID);
    explicit GMessageText(const GString& inText);
    GMessageText(const GMessageText& inOther);
    GMessageText& operator=(const GMessageText& inOther);
    ~GMessageText();

    void AddStringID(int32 inID);
    void AddInteger(int32 inValue);
    void AddString(const GString& inText);
    void AddPath(const GPathName& inPath);
    void AddMessage(const GMessageText& inMessage);
    void AddReal(double inPoints);

    bool IsEmpty() const { return mID == 0 && mText.IsEmpty(); }
    bool HasID() const { return mID != 0; }
    int32 GetID() const { return mID; }
    const GString& GetText() const { return mText; }
    const GTable<Argument>& GetArguments() const { return mArguments; }
    int32 GetFirstID() const;

    bool operator==(const GMessageText& inOther) const;
    bool operator!=(const GMessageText& inOther) const { return !(*this == inOther); }
    uint32 Hash() const;

    // Concatenation: the rendered result is this message's text followed by the other's.
    void Append(const GMessageText& inOther);

    GString Render() const;
    void RenderTo(GString& outText) const;
    // False when the id (or that of a nested message) is missing in the language.
    bool RenderInLanguage(const GString& inLanguage, GString& outText) const;

    void ToText(GString& outText) const;
    // The caller owns and deletes the result; malformed text gives what could be read.
    static GMessageText* FromText(const GString& inText);

    // Library start installs the user's measurement unit; without a formatter, lengths are shown in points.
    static void SetMeasurementFormatter(MeasurementFormatter inFormatter);

private:
    void AppendCopyOf(const Argument& inArgument);
    void DeleteArguments();
    bool RenderArgument(const Argument& inArgument, const GString& inLanguage, GString& outText) const;

    int32 mID;
    GString mText;
    GTable<Argument> mArguments;
};

// A message holds no pointer into itself; its argument values live on the heap.
template <>
struct GIsRelocatable<GMessageText> : std::true_type {};
