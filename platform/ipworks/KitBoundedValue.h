#pragma once

#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/KitComponent.h"

#include <exception>
#include <string>

namespace IPWorksKit {

// Stores inValue in ioTarget when it lies within [inMinimum, inMaximum]; otherwise leaves ioTarget
// alone and fails with IPWORKS_ERROR_INVALID_VALUE and "<component>: invalid <what> <value>".
inline int SetBounded(Component& ioComponent, int& ioTarget, int inValue, int inMinimum, int inMaximum,
                      const char* inWhat)
{
    if (inValue < inMinimum || inValue > inMaximum)
        return ioComponent.Fail(IPWORKS_ERROR_INVALID_VALUE,
                                ioComponent.Name() + ": invalid " + inWhat + " " + std::to_string(inValue));
    ioTarget = inValue;
    return ioComponent.Succeed();
}

// Reads a setting's decimal text within [inMinimum, inMaximum]; false for anything else.
inline bool ParseBounded(const std::string& inText, int inMinimum, int inMaximum, int& outValue)
{
    std::size_t used = 0;
    try {
        const long value = std::stol(inText, &used);
        if (used != inText.size() || value < inMinimum || value > inMaximum)
            return false;
        outValue = static_cast<int>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace IPWorksKit
