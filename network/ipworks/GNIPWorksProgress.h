#pragma once

#include "foundation/core/GProgressor.h"
#include "foundation/core/GTypes.h"

// The progress value of a transfer that is inPercent done, for a progressor that stood at inBase
// when the transfer began: the share of the way from the base to the maximum, or base + percent
// when the maximum is not above the base. Exact also for the largest maximum, which a progressor
// without one is given for a transfer.
inline int64 GNIPWorksProgressValue(int64 inBase, int64 inMaximum, int32 inPercent)
{
    if (inMaximum <= inBase)
        return inBase + inPercent;
    const __int128 span = static_cast<__int128>(inMaximum) - inBase;
    return static_cast<int64>(inBase + span * inPercent / 100);
}

// Raises the progressor (when there is one) to the value for inPercent.
inline void GNIPWorksRaiseProgress(GProgressor* ioProgressor, int64 inBase, int32 inPercent)
{
    if (ioProgressor != nullptr)
        ioProgressor->RaiseValue(GNIPWorksProgressValue(inBase, ioProgressor->GetMaximum(), inPercent));
}
