#pragma once

class GString;

// Turns stored path texts into real paths and back (kind 1 is paths).
class GPrefPathResolver {
public:
    GPrefPathResolver() = default;
    GPrefPathResolver(const GPrefPathResolver&) = delete;
    GPrefPathResolver& operator=(const GPrefPathResolver&) = delete;
    virtual ~GPrefPathResolver() = default;

    // Changes the text of a path before it is stored.
    virtual void Collapse(GString& ioText) = 0;
    // Changes a stored text after it is read.
    virtual void Expand(GString& ioText) = 0;
    virtual bool Handles(int inKind) = 0;
    // Called once when the preferences shut down.
    virtual void Release() = 0;
};

// Registration record: GPrefs::AddPathResolver clears the flag and keeps the resolver.
struct GPrefPathResolverRecord {
    bool mPending;
    GPrefPathResolver* mResolver;
};
