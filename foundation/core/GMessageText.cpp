#include "foundation/core/GMessageText.h"

#include "foundation/core/GPathName.h"
#include "foundation/core/GStringTables.h"

#include <atomic>
#include <memory>

namespace {

void FormatInPoints(GString& outText, int inDecimals, double inPoints)
{
    outText.AssignRealWithDecimals(inDecimals, inPoints);
    outText.Append(GString(" pt"));
}

// Installed once at start-up and read by every thread that renders.
std::atomic<GMessageText::MeasurementFormatter> sMeasurementFormatter{FormatInPoints};

constexpr int kMeasurementDecimals = 4;

// The table takes the value only once the append has succeeded; a failed append frees it.
template <class T>
void AppendOwned(GTable<GMessageText::Argument>& ioArguments, int32 inKind, std::unique_ptr<T> inValue)
{
    ioArguments.Append(GMessageText::Argument{inKind, inValue.get()});
    inValue.release();
}

}  // namespace

void GMessageText::SetMeasurementFormatter(MeasurementFormatter inFormatter)
{
    sMeasurementFormatter = inFormatter ? inFormatter : FormatInPoints;
}

GMessageText::GMessageText() : mID(0) {}

GMessageText::GMessageText(int32 inID) : mID(inID) {}

GMessageText::GMessageText(const GString& inText) : mID(0), mText(inText) {}

GMessageText::GMessageText(const GMessageText& inOther) : mID(inOther.mID), mText(inOther.mText)
{
    for (const Argument& argument : inOther.mArguments)
        AppendCopyOf(argument);
}

GMessageText& GMessageText::operator=(const GMessageText& inOther)
{
    if (this == &inOther)
        return *this;
    DeleteArguments();
    mID = inOther.mID;
    mText = inOther.mText;
    for (const Argument& argument : inOther.mArguments)
        AppendCopyOf(argument);
    return *this;
}

GMessageText::~GMessageText()
{
    DeleteArguments();
}

void GMessageText::DeleteArguments()
{
    for (Argument& argument : mArguments) {
        switch (argument.kind) {
        case kStringID:
        case kInteger:
            delete static_cast<int32*>(argument.value);
            break;
        case kString:
            delete static_cast<GString*>(argument.value);
            break;
        case kPath:
            delete static_cast<GPathName*>(argument.value);
            break;
        case kMessage:
            delete static_cast<GMessageText*>(argument.value);
            break;
        case kReal:
            delete static_cast<double*>(argument.value);
            break;
        default:
            break;
        }
    }
    mArguments.RemoveAll();
}

void GMessageText::AddStringID(int32 inID)
{
    AppendOwned(mArguments, kStringID, std::make_unique<int32>(inID));
}

void GMessageText::AddInteger(int32 inValue)
{
    AppendOwned(mArguments, kInteger, std::make_unique<int32>(inValue));
}

void GMessageText::AddString(const GString& inText)
{
    AppendOwned(mArguments, kString, std::make_unique<GString>(inText));
}

void GMessageText::AddPath(const GPathName& inPath)
{
    AppendOwned(mArguments, kPath, std::make_unique<GPathName>(inPath));
}

void GMessageText::AddMessage(const GMessageText& inMessage)
{
    AppendOwned(mArguments, kMessage, std::make_unique<GMessageText>(inMessage));
}

void GMessageText::AddReal(double inPoints)
{
    AppendOwned(mArguments, kReal, std::make_unique<double>(inPoints));
}

void GMessageText::AppendCopyOf(const Argument& inArgument)
{
    switch (inArgument.kind) {
    case kStringID:
        AddStringID(*static_cast<const int32*>(inArgument.value));
        break;
    case kInteger:
        AddInteger(*static_cast<const int32*>(inArgument.value));
        break;
    case kString:
        AddString(*static_cast<const GString*>(inArgument.value));
        break;
    case kPath:
        AddPath(*static_cast<const GPathName*>(inArgument.value));
        break;
    case kMessage:
        AddMessage(*static_cast<const GMessageText*>(inArgument.value));
        break;
    case kReal:
        AddReal(*static_cast<const double*>(inArgument.value));
        break;
    default:
        break;
    }
}

void GMessageText::Append(const GMessageText& inOther)
{
    if (IsEmpty()) {
        *this = inOther;
        return;
    }
    if (inOther.IsEmpty())
        return;
    GMessageText joined(GString("%1%2"));
    joined.AddMessage(*this);
    joined.AddMessage(inOther);
    *this = joined;
}

GString GMessageText::Render() const
{
    GString text;
    RenderTo(text);
    return text;
}

void GMessageText::RenderTo(GString& outText) const
{
    GString language;
    GetCurrentLanguage(language);
    if (!RenderInLanguage(language, outText))
        RenderInLanguage(GString(GLanguageCodes::kDefault), outText);
}

bool GMessageText::RenderInLanguage(const GString& inLanguage, GString& outText) const
{
    if (mID == 0)
        outText = mText;
    else if (!FindLocalizedString(inLanguage, mID, outText))
        return false;
    if (mArguments.IsEmpty())
        return true;

    GTable<GString> texts;
    texts.Reserve(mArguments.GetCount());
    for (const Argument& argument : mArguments) {
        if (argument.kind < kStringID || argument.kind > kReal)
            continue;
        GString text;
        if (!RenderArgument(argument, inLanguage, text)) {
            outText.Clear();
            return false;
        }
        texts.Append(text);
    }
    GTable<const GString*> arguments;
    arguments.Reserve(texts.GetCount());
    for (const GString& text : texts)
        arguments.Append(&text);
    outText.Format(arguments);
    return true;
}

bool GMessageText::RenderArgument(const Argument& inArgument, const GString& inLanguage,
                                  GString& outText) const
{
    switch (inArgument.kind) {
    case kStringID:
        outText = GetLanguageString(inLanguage, *static_cast<const int32*>(inArgument.value));
        return true;
    case kInteger:
        outText.AssignInt(*static_cast<const int32*>(inArgument.value));
        return true;
    case kString:
        outText = *static_cast<const GString*>(inArgument.value);
        return true;
    case kPath:
        outText = static_cast<const GPathName*>(inArgument.value)->GetPlatformText();
        return true;
    case kMessage:
        return static_cast<const GMessageText*>(inArgument.value)->RenderInLanguage(inLanguage, outText);
    case kReal:
        sMeasurementFormatter.load()(outText, kMeasurementDecimals,
                                     *static_cast<const double*>(inArgument.value));
        return true;
    default:
        return true;
    }
}
