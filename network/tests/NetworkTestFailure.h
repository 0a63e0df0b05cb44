#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "network/GNException.h"
#include "network/tests/NetworkTestText.h"

#include <functional>
#include <string>
#include <utility>

// The id and first detail of the GNException that inCall throws; {0, "no exception"} when it
// returns.
inline std::pair<int32, std::string> GNFailureOf(const std::function<void()>& inCall)
{
    try {
        inCall();
    } catch (const GNException& failure) {
        const GTable<GString> details = failure.GetDetails();
        return {failure.GetID(), details.IsEmpty() ? std::string() : Utf8(details[0])};
    }
    return {0, "no exception"};
}
