#include "foundation/core/GStringTable.h"

void GStringTable::AddIfAbsent(int32 inID, const GStringTableEntry& inEntry)
{
    if (mEntries.Find(inID) == Entries::kNotFound)
        mEntries.Insert(inID, inEntry);
}

void CopyStringTableTexts(const GStringTable& inTable, GHashTable<int32, GString>& outTexts)
{
    outTexts.RemoveAll();
    const GStringTable::Entries& entries = inTable.GetEntries();
    for (int32 slot = 0; slot < entries.GetCapacity(); ++slot) {
        if (entries.IsOccupied(slot))
            outTexts.Insert(entries.GetKey(slot), entries.GetValue(slot).text);
    }
}
