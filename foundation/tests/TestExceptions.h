#pragma once

#include "foundation/core/GException.h"

namespace foundationtest {

// The id of the GException the call throws; 0 when it throws none.
template <class F>
int32 ThrownID(F inCall)
{
    try {
        inCall();
    } catch (const GException& failure) {
        return failure.GetID();
    }
    return 0;
}

}  // namespace foundationtest
