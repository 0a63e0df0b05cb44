#include "foundation/services/PMacPlatformStartup.h"

#include "foundation/core/GBufferUtilities.h"
#include "foundation/core/PMacPlatformEncodingFactory.h"
#include "foundation/core/PMacTextConventions.h"
#include "foundation/services/GProcessInfo.h"
#include "foundation/services/GSystemInfo.h"
#include "foundation/services/PLinuxSystem.h"
#include "foundation/services/PMacXProcessInfo.h"
#include "foundation/services/PMacXSystemInfo.h"

namespace {

// Runs under the library lock, like the start and end that call it.
int32 gStartCount = 0;

}  // namespace

bool PMacPlatformStartup()
{
    if (gStartCount++ != 0)
        return true;
    PMacInstallPlatformServices();
    // The library's own text keeps the CR line end on Linux too (see PMacLineEndHasCR).
    GSetLineEnd(PMacLineEndHasCR(), PMacLineEndHasLF());
    PMacRaiseOpenFileLimit();
    return true;
}

void PMacPlatformShutdown()
{
    if (--gStartCount == 0)
        PMacRemovePlatformServices();
    if (gStartCount < 0)
        gStartCount = 0;
}

void PMacInstallPlatformServices()
{
    GPlatformEncodingFactory::SetFactory(new PMacPlatformEncodingFactory);
    GProcessInfo::SetInstance(new PMacXProcessInfo);
    GSystemInfo::SetInstance(new PMacXSystemInfo);
}

void PMacRemovePlatformServices()
{
    GSystemInfo::SetInstance(nullptr);
    GPlatformEncodingFactory::SetFactory(nullptr);
    GProcessInfo::SetInstance(nullptr);
}

void PMacRaiseOpenFileLimit()
{
    PLinux::RaiseOpenFileLimit();
}
