#include "foundation/core/platform/PMacVolumeLookup.h"

namespace PMacVolumeLookup {

bool FindVolumeName(const GString&, GString&)
{
    return false;
}

bool FindMountedVolume(const GString&, GString&)
{
    return false;
}

}  // namespace PMacVolumeLookup
