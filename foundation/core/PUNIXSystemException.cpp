#include "foundation/core/PUNIXSystemException.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GUTF8Encoding.h"

#include <cerrno>
#include <cstring>

namespace {

// The system's text for the error; empty when the system cannot describe it.
// strerror_r, unlike strerror, is safe while other threads report errors too.
GString SystemText(int32 inErrorNumber)
{
    char scratch[256];
    errno = 0;
    const char* text = strerror_r(inErrorNumber, scratch, sizeof scratch);
    if (errno != 0 || text == nullptr)
        return GString();
    return GString(text, GUTF8Encoding::GetDefault(), GString::kToUnicode);
}

}  // namespace

PUNIXSystemException::PUNIXSystemException(int32 inErrorNumber)
    : GCustomException(GErrorID::kUNIXSystemError, SystemText(inErrorNumber)), mErrorNumber(inErrorNumber)
{}

PUNIXSystemException::~PUNIXSystemException() = default;

void PUNIXSystemException::ThrowIfFailed(bool inSucceeded)
{
    const int error = errno;
    if (!inSucceeded && error != 0)
        throw PUNIXSystemException(error);
}
