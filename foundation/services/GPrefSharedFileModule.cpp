#include "foundation/services/GPrefSharedFileModule.h"

#include "foundation/core/GException.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/GLockFileLocker.h"
#include "foundation/services/GPrefFileModule.h"
#include "foundation/services/PUNIXFileContents.h"

namespace {

constexpr int32 kSharedLock = 1;
constexpr int32 kExclusiveLock = 2;

}  // namespace

GPrefSharedFileModule::GPrefSharedFileModule(const GPathName& inFile, GEncoding* inEncoding)
    : GPrefModule(inEncoding), mPath(inFile), mBase(kPrefSectionExpectedCount)
{
    try {
        GPrefSharedFileModule::Load();
    } catch (const GException&) {
        // An unreadable store starts empty.
    }
}

GPrefSharedFileModule::~GPrefSharedFileModule() = default;

GPathName GPrefSharedFileModule::GetLockFilePath(const GPathName& inFile)
{
    GPathName lockFile(inFile);
    GString extension = inFile.GetExtension();
    if (extension.IsEmpty())
        lockFile.SetPath(inFile.GetText() + GString(".lock"));
    else
        lockFile.SetExtension(extension + GString("lock"));
    return lockFile;
}

bool GPrefSharedFileModule::FileExists() const
{
    if (mPath.IsRelative())
        return false;
    try {
        return GFileSystem::IsFile(mPath);
    } catch (const GException&) {
        return false;
    }
}

void GPrefSharedFileModule::Load()
{
    MarkClean();
    ClearSections();
    mBase.RemoveAll();
    if (!FileExists())
        return;
    GLockFileLocker lock(GetLockFilePath(mPath), kSharedLock, true);
    ReadPrefFile(mPath, nullptr, Sections());
    CopyPrefSections(Sections(), mBase);
}

void GPrefSharedFileModule::ApplyChangesTo(GPrefSections& ioOnDisk)
{
    for (int32 slot = 0; slot < mBase.GetCapacity(); ++slot) {
        if (!mBase.IsOccupied(slot))
            continue;
        const GPrefSection& section = mBase.GetValue(slot);
        for (int32 keySlot = 0; keySlot < section.GetCapacity(); ++keySlot) {
            if (!section.IsOccupied(keySlot) || HasKey(mBase.GetKey(slot), section.GetKey(keySlot)))
                continue;
            if (GPrefSection* onDisk = ioOnDisk.Lookup(mBase.GetKey(slot)))
                onDisk->Remove(section.GetKey(keySlot));
        }
    }
    GPrefSections& current = Sections();
    for (int32 slot = 0; slot < current.GetCapacity(); ++slot) {
        if (!current.IsOccupied(slot))
            continue;
        const GPrefSection& section = current.GetValue(slot);
        for (int32 keySlot = 0; keySlot < section.GetCapacity(); ++keySlot) {
            if (!section.IsOccupied(keySlot))
                continue;
            const GBuffer& key = section.GetKey(keySlot);
            const GString* base = FindValue(mBase, current.GetKey(slot), key);
            if (base == nullptr || !(*base == section.GetValue(keySlot)))
                StoreValue(ioOnDisk, current.GetKey(slot), key, section.GetValue(keySlot));
        }
    }
}

void GPrefSharedFileModule::Save()
{
    if (!IsDirty())
        return;
    GLockFileLocker lock(GetLockFilePath(mPath), kExclusiveLock, true);
    GPrefSections merged(kPrefSectionExpectedCount);
    ReadPrefFile(mPath, nullptr, merged);
    ApplyChangesTo(merged);
    PUNIXReplaceFileContents(mPath, RenderPrefDocument(merged, GetEncoding()));
    Sections() = std::move(merged);
    CopyPrefSections(Sections(), mBase);
    MarkClean();
}
