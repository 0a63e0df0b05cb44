#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

// The platform side of path names: how the layer reaches a path's text, and the
// conversions that need the names of mounted volumes. A volume's mount path is
// "/" for the boot volume and "/Volumes/<name>" for others; the volume-name form
// is "/<display name>/<rest>", with a ':' of a POSIX element written as "\/".
class PMacPathNameImpBase {
public:
    virtual ~PMacPathNameImpBase() = default;
    virtual const GString& GetText() const = 0;
    virtual void SetText(const GString& inText) = 0;

    // Path equality: the two texts are equal (case-sensitive, as Linux file names are).
    bool IsEqual(const PMacPathNameImpBase& inOther) const;

    // Length of the mount path at the start of a POSIX text, in UTF-16 units.
    static int32 GetMountPrefixLength(const GString& inText);
    int32 GetMountPrefixLength() const { return GetMountPrefixLength(GetText()); }

    static GString GetVolumeName(const GString& inMountPath);
    GString GetVolumeName() const;
    static GString GetVolumeMountPath(const GString& inVolumeName);

    static void ToVolumeNamePath(const GString& inPOSIXText, GString& outText);
    static void FromVolumeNamePath(const GString& inText, GString& outPOSIXText);
    static void ToPOSIXPath(const GString& inText, GString& outText) { outText = inText; }
    static void FromPOSIXPath(const GString& inText, GString& outText) { outText = inText; }

protected:
    PMacPathNameImpBase() = default;
    PMacPathNameImpBase(const PMacPathNameImpBase&) = default;
    PMacPathNameImpBase& operator=(const PMacPathNameImpBase&) = default;
};
