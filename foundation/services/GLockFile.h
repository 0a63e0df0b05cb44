#pragma once

#include "foundation/services/GLockFileImp.h"

class GPathName;

// Owns the lock of one lock file.
class GLockFile {
public:
    explicit GLockFile(const GPathName& inPath);
    // A new, unlocked lock on the other's file.
    GLockFile(const GLockFile& inOther);
    GLockFile& operator=(const GLockFile&) = delete;
    ~GLockFile();

    bool Lock(int inMode);
    void Unlock();
    // An exclusive lock also answers a request for a shared one.
    bool IsLockedAs(int inMode) const;
    const GPathName& GetPathName() const;
    // Removes the lock file; throws GSimpleException 40093 while this object holds a lock.
    void Delete();

private:
    GLockFileImp* mImp;
};
