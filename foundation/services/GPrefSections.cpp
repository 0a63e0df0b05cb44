#include "foundation/services/GPrefSections.h"

void CopyPrefSection(const GPrefSection& inSource, GPrefSection& outCopy)
{
    outCopy.RemoveAll();
    for (int32 slot = 0; slot < inSource.GetCapacity(); ++slot) {
        if (inSource.IsOccupied(slot))
            outCopy.Insert(inSource.GetKey(slot), inSource.GetValue(slot));
    }
}

void CopyPrefSections(const GPrefSections& inSource, GPrefSections& outCopy)
{
    outCopy.RemoveAll();
    for (int32 slot = 0; slot < inSource.GetCapacity(); ++slot) {
        if (!inSource.IsOccupied(slot))
            continue;
        GPrefSection section(kPrefSectionExpectedCount);
        CopyPrefSection(inSource.GetValue(slot), section);
        outCopy.Insert(inSource.GetKey(slot), std::move(section));
    }
}
