#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNException.h"

#include <functional>
#include <string>

namespace ftptest {

// The bytes of a buffer, for comparisons.
inline std::string Text(const GBuffer& inBuffer)
{
    return std::string(reinterpret_cast<const char*>(inBuffer.GetData()),
                       static_cast<std::size_t>(inBuffer.GetLength()));
}

// The id of the GNException the call throws (and its full message); 0 when it throws none.
inline int32 FailureID(const std::function<void()>& inCall, std::string* outMessage = nullptr)
{
    try {
        inCall();
    } catch (const GNException& failure) {
        if (outMessage != nullptr) {
            GBuffer text;
            failure.GetFullMessageString().ConvertTo(text, GUTF8Encoding::GetDefault());
            *outMessage = text.GetCString();
        }
        return failure.GetID();
    }
    return 0;
}

}  // namespace ftptest
