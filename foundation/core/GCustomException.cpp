#include "foundation/core/GCustomException.h"

GCustomException::GCustomException(int32 inID, const GString& inText)
    : GException(inID), mText(std::make_unique<GString>(inText))
{}

GCustomException::GCustomException(int32 inID) : GException(inID) {}

GCustomException::GCustomException(const GCustomException& inOther)
    : GException(inOther), mText(inOther.mText ? std::make_unique<GString>(*inOther.mText) : nullptr)
{}

GCustomException& GCustomException::operator=(const GCustomException& inOther)
{
    if (this != &inOther) {
        std::unique_ptr<GString> text = inOther.mText ? std::make_unique<GString>(*inOther.mText) : nullptr;
        GException::operator=(inOther);
        mText = std::move(text);
    }
    return *this;
}

GCustomException::~GCustomException() = default;

GMessageText GCustomException::GetMessage() const
{
    return mText ? GMessageText(*mText) : GException::GetMessage();
}
