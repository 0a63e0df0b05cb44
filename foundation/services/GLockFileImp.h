#pragma once

class GPathName;

// One lock on one lock file. Modes: 0 none, 1 shared, 2 exclusive.
class GLockFileImp {
public:
    GLockFileImp() = default;
    GLockFileImp(const GLockFileImp&) = delete;
    GLockFileImp& operator=(const GLockFileImp&) = delete;
    virtual ~GLockFileImp() = default;

    // Takes the lock without waiting; true when it is now held in that mode.
    virtual bool Lock(int inMode) = 0;
    virtual void Unlock() = 0;
    virtual bool IsLockedAs(int inMode) const = 0;
    virtual const GPathName& GetPathName() const = 0;
};
