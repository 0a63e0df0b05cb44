/*
 * Answers volume questions by asking PMacFileSystemImp, and checks the name it finds against the
 * mount path it was given.
 */
#include "foundation/core/PMacVolumeLookup.h"

#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"

namespace PMacVolumeLookup {

bool FindVolumeName(const GString& inMountPath, GString& outName)
{
    GString mountPath;
    GString name;
    // A name whose mount path is not inMountPath is rejected, so a name that is returned always
    // maps back to inMountPath. outName is untouched on false.
    if (!PMacFileSystemImp::CocoaGetVolumeName(GPathName(inMountPath), name)
        || !PMacFileSystemImp::CocoaFindMountedVolume(name, mountPath) || mountPath != inMountPath)
        return false;
    outName = name;
    return true;
}

bool FindMountedVolume(const GString& inName, GString& outMountPath)
{
    return PMacFileSystemImp::CocoaFindMountedVolume(inName, outMountPath);
}

}  // namespace PMacVolumeLookup
