#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

class GDateTime;
class GEncoding;
class GPathName;
class GPrefModule;
struct GPrefPathResolverRecord;

// The process-wide front of the preference stores, ordered by level: a lookup takes
// the first store that has the key. Sections marked "true" under "PrefSharing" live
// in the shared store (level -2) only. No lock: used from one thread at a time.
class GPrefs {
public:
    static constexpr int32 kSharedLevel = -2;
    static constexpr int32 kUserLevel = -3;
    static constexpr int32 kMachineLevel = -4;
    static constexpr int32 kDefaultsLevel = -5;

    struct LevelModule {
        int32 mLevel;
        GPrefModule* mModule;
    };

    static void InitEncoding();
    static void SetEncoding(GEncoding* inEncoding);
    static GEncoding* GetEncoding();
    // Flag bits: 4 user store, 8 shared store, 2 machine store, 1 defaults in memory.
    static void Open(const GString& inApplicationName, int32 inFlags);
    static void AddModule(int32 inLevel, GPrefModule* inModule, bool inOwned);
    static GPrefModule* GetModule(int32 inLevel);
    static void RemoveModule(int32 inLevel);
    static int32 GetModuleCount();

    static const GString& GetValue(const GBuffer& inSection, const GBuffer& inKey);
    static const GString& GetLocalValue(const GBuffer& inSection, const GBuffer& inKey);
    static void GetString(const GBuffer& inSection, const GBuffer& inKey, GString& outValue);
    static int32 GetInt(const GBuffer& inSection, const GBuffer& inKey);
    static void GetInt(const GBuffer& inSection, const GBuffer& inKey, int32& outValue);
    static bool GetBool(const GBuffer& inSection, const GBuffer& inKey);
    static void GetBool(const GBuffer& inSection, const GBuffer& inKey, bool& outValue);
    static double GetReal(const GBuffer& inSection, const GBuffer& inKey);
    static void GetReal(const GBuffer& inSection, const GBuffer& inKey, double& outValue);
    static void GetPath(const GBuffer& inSection, const GBuffer& inKey, GPathName& outPath);
    static bool GetDate(const GBuffer& inSection, const GBuffer& inKey, GDateTime& outDate);
    // The current time unless the stored text is a date.
    static GDateTime GetDate(const GBuffer& inSection, const GBuffer& inKey);
    static GString GetScrambled(const GBuffer& inSection, const GBuffer& inKey);
    static int32 GetScrambledInt(const GBuffer& inSection, const GBuffer& inKey);
    static bool HasKey(const GBuffer& inSection, const GBuffer& inKey);

    static bool HasKeyAt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey);
    static const GString& GetValueAt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey);
    static void GetSectionNames(int32 inLevel, GTable<GBuffer>& outNames);
    static void RemoveKey(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey);
    static void RemoveSection(int32 inLevel, const GBuffer& inSection);

    static void SetValue(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                         const GString& inValue);
    static void SetValueKeepOnRollback(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                                       const GString& inValue);
    static void SetInt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, int32 inValue);
    static void SetBool(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, bool inValue);
    static void SetReal(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, double inValue);
    static void SetCString(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                           const char* inValue);
    static void SetPath(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                        const GPathName& inPath);
    static void SetDate(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                        const GDateTime& inDate);
    static void SetScrambled(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                             const GString& inValue);
    static void SetScrambledInt(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, int32 inValue);
    // Stores only when the store of that level lacks the key.
    static void SetDefault(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey,
                           const GString& inValue);

    static bool IsShared(const GBuffer& inSection);
    static void SetShared(int32 inLevel, const GBuffer& inSection, bool inShared);
    static void CopyToShared(const GBuffer& inSection);
    static void UpdateSharing();

    static void BeginTransaction();
    static void EndTransaction(bool inKeep);
    static bool IsDirty();
    static void FlushAll();
    static void ReloadAll();
    static void MergeModules(const GTable<LevelModule>& inModules);

    static void AddPathResolver(GPrefPathResolverRecord& ioRecord);
    static bool AnyPathResolver(int inKind);
    static void ExpandPath(int inKind, GString& ioText);
    static void CollapsePath(int inKind, GString& ioText);

    // Flushes and deletes the stores, releases the encoding and the resolvers.
    static void Shutdown();

private:
    static int32 TargetLevel(int32 inLevel, const GBuffer& inSection);
    static void Store(int32 inLevel, const GBuffer& inSection, const GBuffer& inKey, const GString& inValue,
                      bool inKeepOnRollback);
};
