#include "network/GNNetworkLibrary.h"

#include "foundation/services/GBasicFramework.h"
#include "network/GNException.h"
#include "network/GNFactory.h"
#include "network/GNSendEmail.h"
#include "network/ipworks/GNIPWorksFactory.h"

namespace {

// Plain process-wide state: the library starts and ends on the main thread only.
int32 sStartCount = 0;
GNFoundationStart sFoundation = {&BasicFrameworkInit, &BasicFrameworkExit};

GPathName& KitLibraryFolder()
{
    static GPathName sFolder;
    return sFolder;
}

}  // namespace

bool GNInitialize()
{
    if (sStartCount++ != 0)
        return true;
    if (!sFoundation.start()) {
        // The foundation counted its failed start; give that count back and stay stopped.
        sFoundation.end();
        sStartCount = 0;
        return false;
    }
    GNFactory::SetInstance(new GNIPWorksFactory(KitLibraryFolder()));
    GNException::RegisterMessages();
    GNSendEmail::RegisterMessages();
    return true;
}

void GNTerminate()
{
    if (--sStartCount == 0) {
        GNFactory::SetInstance(nullptr);
        sFoundation.end();
    }
    if (sStartCount < 0)
        sStartCount = 0;
}

void GNSetLibraryFolder(const GPathName& inFolder)
{
    KitLibraryFolder() = inFolder;
}

void GNSetFoundationStart(const GNFoundationStart& inStart)
{
    sFoundation = inStart;
}
