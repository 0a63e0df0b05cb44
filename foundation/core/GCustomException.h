#pragma once

#include "foundation/core/GException.h"
#include "foundation/core/GString.h"

#include <memory>

// An exception whose message is a text of the thrower's (for example a platform's
// own description of a failure) instead of the text of its id.
class GCustomException : public GException {
public:
    GCustomException(int32 inID, const GString& inText);
    explicit GCustomException(int32 inID);
    GCustomException(const GCustomException& inOther);
    GCustomException& operator=(const GCustomException& inOther);
    ~GCustomException() override;

    // The custom text as a literal message when there is one (also when it is empty).
    GMessageText GetMessage() const override;

    const GString* GetCustomText() const { return mText.get(); }

private:
    std::unique_ptr<GString> mText;
};
