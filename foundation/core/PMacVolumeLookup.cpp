#include "foundation/core/PMacVolumeLookup.h"

#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"

// The root file system stays unnamed, as a boot volume without a name: only the
// other mounted volumes are found by their names.
namespace PMacVolumeLookup {

namespace {

bool IsRoot(const GString& inMountPath)
{
    return PMacFileSystemImp::ToSystemText(GPathName(inMountPath)) == "/";
}

}  // namespace

bool FindVolumeName(const GString& inMountPath, GString& outName)
{
    if (IsRoot(inMountPath))
        return false;
    GString mountPath;
    GString name;
    if (!PMacFileSystemImp::CocoaGetVolumeName(GPathName(inMountPath), name)
        || !PMacFileSystemImp::CocoaFindMountedVolume(name, mountPath) || mountPath != inMountPath)
        return false;
    outName = name;
    return true;
}

bool FindMountedVolume(const GString& inName, GString& outMountPath)
{
    GString mountPath;
    if (!PMacFileSystemImp::CocoaFindMountedVolume(inName, mountPath) || IsRoot(mountPath))
        return false;
    outMountPath = mountPath;
    return true;
}

}  // namespace PMacVolumeLookup
