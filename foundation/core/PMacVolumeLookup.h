#pragma once

class GString;

// The questions the path layer asks the file-system layer about mounted volumes.
// When no volume is found, the path layer uses its fall-backs (the last element
// of a mount path, "/Volumes/<name>").
namespace PMacVolumeLookup {

// The display name of the volume mounted at inMountPath; false when none is found.
bool FindVolumeName(const GString& inMountPath, GString& outName);
// The mount path of the volume called inName; false when none is mounted.
bool FindMountedVolume(const GString& inName, GString& outMountPath);

}  // namespace PMacVolumeLookup
