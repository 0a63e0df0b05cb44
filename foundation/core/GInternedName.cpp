#include "foundation/core/GInternedName.h"

#include <memory>

GInternedNameRegistry::GInternedNameRegistry() : mTable(5) {}

GInternedNameRegistry::~GInternedNameRegistry()
{
    for (int32 slot = 0; slot < mTable.GetCapacity(); ++slot) {
        if (mTable.IsOccupied(slot))
            delete mTable.GetValue(slot);
    }
}

GInternedNameRegistry& GInternedNameRegistry::Get()
{
    static GInternedNameRegistry registry;
    return registry;
}

GInternedNameRegistry::Table& GInternedNameRegistry::GetTable()
{
    return Get().mTable;
}

const GInternedNameRecord* GInternedNameRegistry::Intern(const GBuffer& inName)
{
    PUNIXMutexLocker locker(mLock);
    if (GInternedNameRecord* const* found = mTable.Lookup(inName))
        return *found;
    auto record = std::make_unique<GInternedNameRecord>(GInternedNameRecord{inName, inName.Hash()});
    mTable.Insert(inName, record.get());
    return record.release();
}

void InternName(GInternedName& ioHandle, const GBuffer& inName)
{
    // Re-interning the name a handle already has needs no lock.
    if (ioHandle.record != nullptr && ioHandle.record->name == inName)
        return;
    ioHandle.record = GInternedNameRegistry::Get().Intern(inName);
}
