#include "foundation/core/GMessageText.h"

#include "foundation/core/GPathName.h"
#include "foundation/core/GTextUnits.h"

#include <cctype>
#include <memory>

// The compact text form: "s <id>" or "S <length> <text>", the argument count, then
// each argument as its letter and value; lengths count UTF-16 units.

namespace {

char16_t LetterOf(int32 inKind)
{
    switch (inKind) {
    case GMessageText::kStringID:
        return u's';
    case GMessageText::kInteger:
        return u'i';
    case GMessageText::kString:
        return u'S';
    case GMessageText::kPath:
        return u'p';
    case GMessageText::kMessage:
        return u'l';
    case GMessageText::kReal:
        return u'm';
    default:
        return 0;
    }
}

int32 KindOf(char16_t inLetter)
{
    for (int32 kind = GMessageText::kStringID; kind <= GMessageText::kReal; ++kind) {
        if (LetterOf(kind) == inLetter)
            return kind;
    }
    return 0;
}

void AppendNumber(std::u16string& ioText, int32 inValue)
{
    ioText += GTextUnits::Of(GString(inValue));
}

void AppendCounted(std::u16string& ioText, const std::u16string& inValue)
{
    ioText += u' ';
    AppendNumber(ioText, int32(inValue.size()));
    ioText += u' ';
    ioText += inValue;
}

std::u16string ArgumentText(const GMessageText::Argument& inArgument)
{
    std::u16string text(1, LetterOf(inArgument.kind));
    switch (inArgument.kind) {
    case GMessageText::kStringID:
    case GMessageText::kInteger:
        text += u' ';
        AppendNumber(text, *static_cast<const int32*>(inArgument.value));
        break;
    case GMessageText::kString:
        AppendCounted(text, GTextUnits::Of(*static_cast<const GString*>(inArgument.value)));
        break;
    case GMessageText::kPath:
        AppendCounted(text,
                      GTextUnits::Of(static_cast<const GPathName*>(inArgument.value)->GetPlatformText()));
        break;
    case GMessageText::kMessage: {
        GString nested;
        static_cast<const GMessageText*>(inArgument.value)->ToText(nested);
        AppendCounted(text, GTextUnits::Of(nested));
        break;
    }
    case GMessageText::kReal:
        text += u' ';
        text += GTextUnits::Of(GString(9, *static_cast<const double*>(inArgument.value)));
        break;
    default:
        break;
    }
    return text;
}

// Reads the form from the front of a working copy, removing what it has read.
class FormReader {
public:
    explicit FormReader(std::u16string inText) : mText(std::move(inText)) {}

    bool IsAtEnd() const { return mText.empty(); }

    int32 ReadLetter()
    {
        int32 kind = mText.empty() ? 0 : KindOf(mText[0]);
        RemoveFront(mText.size() < 3 ? mText.size() : 2);
        return kind;
    }

    int32 ReadInteger()
    {
        int32 value = GTextUnits::ToString(mText).ToInt();
        RemoveFront(GTextUnits::Of(GString(value)).size() + 1);
        return value;
    }

    GString ReadCounted()
    {
        int32 length = ReadInteger();
        size_t count = length < 0 ? 0 : size_t(length);
        std::u16string value = mText.substr(0, count);
        RemoveFront(value.size() + 1);
        return GTextUnits::ToString(value);
    }

    double ReadReal()
    {
        double value = GTextUnits::ToString(mText).ToReal();
        RemoveFront(RealTextLength() + 1);
        return value;
    }

private:
    void RemoveFront(size_t inCount) { mText.erase(0, inCount < mText.size() ? inCount : mText.size()); }

    // Blanks, a sign, digits with at most one point, and an exponent.
    size_t RealTextLength() const
    {
        std::string ascii = GTextUnits::ToASCII(mText);
        size_t i = 0;
        while (i < ascii.size() && ascii[i] == ' ')
            ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            ++i;
        bool point = false;
        while (i < ascii.size()
               && (std::isdigit(static_cast<unsigned char>(ascii[i])) || (ascii[i] == '.' && !point))) {
            point = point || ascii[i] == '.';
            ++i;
        }
        if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
            ++i;
            if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
                ++i;
            while (i < ascii.size() && std::isdigit(static_cast<unsigned char>(ascii[i])))
                ++i;
        }
        return i;
    }

    std::u16string mText;
};

void ReadArgument(FormReader& ioReader, GMessageText& ioMessage)
{
    switch (ioReader.ReadLetter()) {
    case GMessageText::kStringID:
        ioMessage.AddStringID(ioReader.ReadInteger());
        break;
    case GMessageText::kInteger:
        ioMessage.AddInteger(ioReader.ReadInteger());
        break;
    case GMessageText::kString:
        ioMessage.AddString(ioReader.ReadCounted());
        break;
    case GMessageText::kPath: {
        GPathName path;
        path.SetPath(ioReader.ReadCounted());
        ioMessage.AddPath(path);
        break;
    }
    case GMessageText::kMessage: {
        std::unique_ptr<GMessageText> nested(GMessageText::FromText(ioReader.ReadCounted()));
        ioMessage.AddMessage(*nested);
        break;
    }
    case GMessageText::kReal:
        ioMessage.AddReal(ioReader.ReadReal());
        break;
    default:
        break;
    }
}

}  // namespace

void GMessageText::ToText(GString& outText) const
{
    std::u16string text;
    if (mID != 0) {
        text = u"s ";
        AppendNumber(text, mID);
    } else {
        text = u"S";
        AppendCounted(text, GTextUnits::Of(mText));
    }
    int32 count = 0;
    for (const Argument& argument : mArguments)
        count += LetterOf(argument.kind) != 0 ? 1 : 0;
    text += u' ';
    AppendNumber(text, count);
    for (const Argument& argument : mArguments) {
        if (LetterOf(argument.kind) == 0)
            continue;
        text += u' ';
        text += ArgumentText(argument);
    }
    outText = GTextUnits::ToString(text);
}

GMessageText* GMessageText::FromText(const GString& inText)
{
    auto message = std::make_unique<GMessageText>();
    FormReader reader(GTextUnits::Of(inText));
    if (inText.IsEmpty())
        return message.release();
    int32 head = reader.ReadLetter();
    if (head == kStringID)
        message->mID = reader.ReadInteger();
    else if (head == kString)
        message->mText = reader.ReadCounted();
    else
        return message.release();
    int32 count = reader.ReadInteger();
    // Once the text is used up nothing more can be read, whatever the count claims.
    for (int32 i = 0; i < count && !reader.IsAtEnd(); ++i)
        ReadArgument(reader, *message);
    return message.release();
}
