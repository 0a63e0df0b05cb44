#include "foundation/services/GPrefs.h"

#include "foundation/services/GPrefModule.h"
#include "foundation/services/GPrefsState.h"

namespace {

const GBuffer& SharingSection()
{
    static const GBuffer section("PrefSharing");
    return section;
}

// The first store other than the shared one that has the key.
GPrefModule* FirstLocalHolder(const GBuffer& inSection, const GBuffer& inKey)
{
    for (GPrefsState::Entry& entry : GPrefsState::Modules()) {
        if (entry.mLevel != GPrefs::kSharedLevel && entry.mModule->HasKey(inSection, inKey))
            return entry.mModule;
    }
    return nullptr;
}

}  // namespace

bool GPrefs::IsShared(const GBuffer& inSection)
{
    if (inSection == SharingSection())
        return false;
    GPrefModule* holder = FirstLocalHolder(SharingSection(), inSection);
    return holder != nullptr && holder->GetValue(SharingSection(), inSection) == GString("true");
}

const GString& GPrefs::GetLocalValue(const GBuffer& inSection, const GBuffer& inKey)
{
    GPrefModule* holder = FirstLocalHolder(inSection, inKey);
    return holder != nullptr ? holder->GetValue(inSection, inKey) : GString::Empty;
}

const GString& GPrefs::GetValue(const GBuffer& inSection, const GBuffer& inKey)
{
    if (IsShared(inSection))
        return GetValueAt(kSharedLevel, inSection, inKey);
    return GetLocalValue(inSection, inKey);
}

bool GPrefs::HasKey(const GBuffer& inSection, const GBuffer& inKey)
{
    for (GPrefsState::Entry& entry : GPrefsState::Modules()) {
        if (entry.mModule->HasKey(inSection, inKey))
            return true;
    }
    return false;
}

// A missing level answers as a missing key and ignores changes.
bool GPrefs::HasKeyAt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey)
{
    GPrefModule* module = GetModule(inLevel);
    return module != nullptr && module->HasKey(inSection, inKey);
}

const GString& GPrefs::GetValueAt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey)
{
    GPrefModule* module = GetModule(inLevel);
    return module != nullptr ? module->GetValue(inSection, inKey) : GString::Empty;
}

void GPrefs::GetSectionNames(int32 inLevel, GTable<GBuffer>& outNames)
{
    if (GPrefModule* module = GetModule(inLevel))
        module->GetSectionNames(outNames);
}

void GPrefs::RemoveKey(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey)
{
    if (GPrefModule* module = GetModule(inLevel))
        module->RemoveKey(inSection, inKey);
}

void GPrefs::RemoveSection(int32 inLevel, const GBuffer& inSection)
{
    if (GPrefModule* module = GetModule(inLevel))
        module->RemoveSection(inSection);
}

int32 GPrefs::TargetLevel(int32 inLevel, const GBuffer& inSection)
{
    return inLevel == kUserLevel && IsShared(inSection) ? kSharedLevel : inLevel;
}

void GPrefs::Store(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, const GString& inValue,
                   bool inKeepOnRollback)
{
    GPrefModule* module = GetModule(TargetLevel(inLevel, inSection));
    if (module == nullptr)
        return;
    if (inKeepOnRollback)
        module->SetValueKeepOnRollback(inSection, inKey, inValue);
    else
        module->SetValue(inSection, inKey, inValue);
}

void GPrefs::SetValue(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, const GString& inValue)
{
    Store(inLevel, inSection, inKey, inValue, false);
}

void GPrefs::SetValueKeepOnRollback(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                                    const GString& inValue)
{
    Store(inLevel, inSection, inKey, inValue, true);
}

void GPrefs::SetDefault(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, const GString& inValue)
{
    if (!HasKeyAt(inLevel, inSection, inKey))
        SetValue(inLevel, inSection, inKey, inValue);
}

void GPrefs::SetShared(int32 inLevel, const GBuffer& inSection, bool inShared)
{
    if (GPrefModule* module = GetModule(inLevel))
        module->SetValue(SharingSection(), inSection, GString(inShared ? "true" : "false"));
    CopyToShared(inSection);
}

void GPrefs::CopyToShared(const GBuffer& inSection)
{
    GPrefModule* shared = GetModule(kSharedLevel);
    if (shared == nullptr || !IsShared(inSection))
        return;
    for (GPrefsState::Entry& entry : GPrefsState::Modules()) {
        if (entry.mLevel == kSharedLevel)
            continue;
        GTable<GBuffer> keys;
        entry.mModule->GetKeys(inSection, keys);
        for (const GBuffer& key : keys) {
            if (!shared->HasKey(inSection, key))
                shared->SetValue(inSection, key, GString(entry.mModule->GetValue(inSection, key)));
        }
    }
}

void GPrefs::UpdateSharing()
{
    GTable<GBuffer> names;
    for (GPrefsState::Entry& entry : GPrefsState::Modules()) {
        if (entry.mLevel != kSharedLevel)
            entry.mModule->GetKeys(SharingSection(), names);
    }
    for (const GBuffer& name : names)
        CopyToShared(name);
}
