#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GTypes.h"
#include "foundation/services/GLockFileImp.h"

// Record locks on the whole lock file, taken through the lock file's own open file
// description: they exclude other processes and also other lock objects of this
// process, and closing some other descriptor of the file does not drop them.
class PMacLockFileImp : public GLockFileImp {
public:
    explicit PMacLockFileImp(const GPathName& inPath);
    // Same path and mode, no descriptor.
    PMacLockFileImp(const PMacLockFileImp& inOther);
    PMacLockFileImp& operator=(const PMacLockFileImp&) = delete;
    ~PMacLockFileImp() override;

    // True when the object now stands in the asked mode (0 none, 1 shared, 2 exclusive);
    // false when it already holds a lock, another holder conflicts or the mode is
    // unknown. Throws GSimpleException 40092 when the file cannot be opened or locked.
    bool Lock(int inMode) override;
    void Unlock() override;
    bool IsLockedAs(int inMode) const override;
    const GPathName& GetPathName() const override;
    // Creates the lock file empty when it is missing.
    void CreateLockFile();

private:
    void OpenLockFile();
    void CloseDescriptor();

    GPathName mPath;
    int32 mMode = 0;
    int32 mDescriptor = -1;
};
