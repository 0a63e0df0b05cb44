#include "foundation/services/GPrefModule.h"

#include "foundation/core/GEncoding.h"
#include "foundation/services/GPrefWalk.h"

GPrefModule::GPrefModule(GEncoding* inEncoding) : mSections(kPrefSectionExpectedCount), mEncoding(inEncoding)
{
    if (mEncoding != nullptr)
        mEncoding->AddRef();
}

GPrefModule::~GPrefModule()
{
    delete mSnapshot;
    if (mEncoding != nullptr)
        mEncoding->Release();
}

const GString& GPrefModule::GetValue(const GBuffer& inSection, const GBuffer& inKey) const
{
    const GString* value = FindValue(mSections, inSection, inKey);
    return value != nullptr ? *value : GString::Empty;
}

void GPrefModule::StoreValue(GPrefSections& ioSections, const GBuffer& inSection, const GBuffer& inKey,
                             const GString& inValue)
{
    GPrefSection* section = ioSections.Lookup(inSection);
    if (section == nullptr) {
        ioSections.Insert(inSection, GPrefSection(kPrefSectionExpectedCount));
        section = ioSections.Lookup(inSection);
    }
    section->Insert(inKey, inValue);
}

const GString* GPrefModule::FindValue(const GPrefSections& inSections, const GBuffer& inSection,
                                      const GBuffer& inKey)
{
    const GPrefSection* section = inSections.Lookup(inSection);
    return section != nullptr ? section->Lookup(inKey) : nullptr;
}

void GPrefModule::SetValue(const GBuffer& inSection, const GBuffer& inKey, const GString& inValue)
{
    mDirty = true;
    StoreValue(mSections, inSection, inKey, inValue);
}

bool GPrefModule::HasKey(const GBuffer& inSection, const GBuffer& inKey) const
{
    const GPrefSection* section = mSections.Lookup(inSection);
    return section != nullptr && section->Find(inKey) != GPrefSection::kNotFound;
}

void GPrefModule::Flush()
{
    Save();
}

void GPrefModule::Reload()
{
    Load();
}

bool GPrefModule::IsDirty() const
{
    return mDirty;
}

void GPrefModule::SetDirty(bool inDirty)
{
    mDirty = inDirty;
}

void GPrefModule::BeginTransaction()
{
    if (mTransactionDepth++ != 0)
        return;
    delete mSnapshot;
    mSnapshot = nullptr;
    auto* snapshot = new GPrefSections(kPrefSectionExpectedCount);
    CopyPrefSections(mSections, *snapshot);
    mSnapshot = snapshot;
    mSnapshotDirty = mDirty;
    mKeep = false;
}

void GPrefModule::EndTransaction(bool inKeep)
{
    if (inKeep)
        mKeep = true;
    if (--mTransactionDepth != 0)
        return;
    if (!mKeep && mSnapshot != nullptr) {
        mSections = std::move(*mSnapshot);
        mDirty = mSnapshotDirty;
    }
    delete mSnapshot;
    mSnapshot = nullptr;
}

void GPrefModule::SetValueKeepOnRollback(const GBuffer& inSection, const GBuffer& inKey,
                                         const GString& inValue)
{
    SetValue(inSection, inKey, inValue);
    if (mSnapshot != nullptr) {
        mSnapshotDirty = true;
        StoreValue(*mSnapshot, inSection, inKey, inValue);
    }
}

void GPrefModule::RemoveSection(const GBuffer& inSection)
{
    mDirty = true;
    mSections.Remove(inSection);
}

void GPrefModule::RemoveKey(const GBuffer& inSection, const GBuffer& inKey)
{
    mDirty = true;
    if (GPrefSection* section = mSections.Lookup(inSection))
        section->Remove(inKey);
}

void GPrefModule::SetEncoding(GEncoding* inEncoding)
{
    if (inEncoding != nullptr)
        inEncoding->AddRef();
    if (mEncoding != nullptr)
        mEncoding->Release();
    mEncoding = inEncoding;
}

void GPrefModule::GetSectionNames(GTable<GBuffer>& outNames)
{
    GPrefWalk<GPrefSections> walk(mSections);
    for (int32 slot = 0; slot < mSections.GetCapacity(); ++slot) {
        if (mSections.IsOccupied(slot))
            outNames.Append(mSections.GetKey(slot));
    }
}

void GPrefModule::GetKeys(const GBuffer& inSection, GTable<GBuffer>& outKeys)
{
    GPrefSection* section = mSections.Lookup(inSection);
    if (section == nullptr)
        return;
    GPrefWalk<GPrefSection> walk(*section);
    for (int32 slot = 0; slot < section->GetCapacity(); ++slot) {
        if (section->IsOccupied(slot))
            outKeys.Append(section->GetKey(slot));
    }
}

void GPrefModule::GetSection(const GBuffer& inSection, GPrefSection& outSection)
{
    outSection.RemoveAll();
    GPrefSection* section = mSections.Lookup(inSection);
    if (section == nullptr)
        return;
    GPrefWalk<GPrefSection> walk(*section);
    CopyPrefSection(*section, outSection);
}

void GPrefModule::MergeFrom(GPrefModule& ioOther)
{
    GPrefSections& sections = ioOther.mSections;
    GPrefWalk<GPrefSections> walk(sections);
    for (int32 slot = 0; slot < sections.GetCapacity(); ++slot) {
        if (!sections.IsOccupied(slot))
            continue;
        GPrefSection& section = sections.GetValue(slot);
        GPrefWalk<GPrefSection> keyWalk(section);
        for (int32 keySlot = 0; keySlot < section.GetCapacity(); ++keySlot) {
            if (section.IsOccupied(keySlot))
                SetValue(sections.GetKey(slot), section.GetKey(keySlot), GString(section.GetValue(keySlot)));
        }
    }
}
