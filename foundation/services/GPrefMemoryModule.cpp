#include "foundation/services/GPrefMemoryModule.h"

GPrefMemoryModule::GPrefMemoryModule() : GPrefModule(nullptr), mStored(kPrefSectionExpectedCount)
{
    GPrefMemoryModule::Load();
}

GPrefMemoryModule::~GPrefMemoryModule() = default;

void GPrefMemoryModule::Load()
{
    MarkClean();
    CopyPrefSections(mStored, Sections());
}

void GPrefMemoryModule::Save()
{
    if (!IsDirty())
        return;
    CopyPrefSections(Sections(), mStored);
    MarkClean();
}
