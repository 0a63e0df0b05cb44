#pragma once

#include "foundation/core/PMacPathNameImpBase.h"

// The POSIX functions of path names, on the object's own text.
class PMachOPathNameImp : public PMacPathNameImpBase {
public:
    // Implemented by the path name itself.
    virtual void SetPath(const GString& inText) = 0;
    virtual void ToPlatformText(const GString& inText, GString& outText) const = 0;
    virtual void FromPlatformText(const GString& inText, GString& outText) const = 0;

    bool IsRelative() const;
    bool IsAbsolute() const;
    // Agrees with IsEqual: the hash of the text itself.
    uint32 Hash() const;
    void ToPlatform(const GString& inText, GString& outText) const { ToPlatformText(inText, outText); }
    void FromPlatform(const GString& inText, GString& outText) const { FromPlatformText(inText, outText); }
    // No volume or drive part precedes the root on this platform.
    int32 GetVolumePrefixLength() const { return 0; }
    int32 GetRootSeparatorLength() const { return IsAbsolute() ? 1 : 0; }
    bool IsNetworkPath() const { return false; }
    // Where the last element starts, in UTF-16 units; -1 when the text is empty or ends with '/'.
    int32 GetLastElementIndex() const;
    // "" becomes "/", "a" becomes "/a"; a text starting with ".." throws GSimpleException 40068.
    void MakeAbsolute();

protected:
    PMachOPathNameImp() = default;
    PMachOPathNameImp(const PMachOPathNameImp&) = default;
    PMachOPathNameImp& operator=(const PMachOPathNameImp&) = default;
};
