#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/services/GPrefModule.h"

// A file store shared between processes: every load holds a shared lock on the
// lock file beside it, every save an exclusive one. A save merges: it re-reads the
// file under the lock and applies only this process's changes since its last load
// or save, so keys written by other processes survive.
class GPrefSharedFileModule : public GPrefModule {
public:
    GPrefSharedFileModule(const GPathName& inFile, GEncoding* inEncoding);
    ~GPrefSharedFileModule() override;

    void Load() override;
    void Save() override;
    const GPathName& GetPath() const { return mPath; }
    // The store's path with "lock" appended to its extension (".lock" without one).
    static GPathName GetLockFilePath(const GPathName& inFile);

private:
    // A relative path or a failing check counts as missing.
    bool FileExists() const;
    void ApplyChangesTo(GPrefSections& ioOnDisk);

    GPathName mPath;
    // The store as last loaded or saved: the base that tells this process's changes.
    GPrefSections mBase;
};
