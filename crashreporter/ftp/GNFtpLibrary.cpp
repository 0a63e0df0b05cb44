/*
 * Keeps the process-wide start counts, the kit folder and the installed factory behind the FTP
 * library's start and end calls. GNFtpInitialize counts up and, on its first call only, starts the
 * network base and installs a kit-backed factory built from the folder and name stored by
 * GNFtpSetLibraryFolder, so that folder must be set first. GNFtpTerminate counts down and, on
 * reaching zero, deletes the factory before ending the base.
 */
#include "crashreporter/ftp/GNFtpLibrary.h"

#include "crashreporter/ftp/GNFtpIPWorksFactory.h"
#include "foundation/services/GBasicFramework.h"
#include "network/GNException.h"

namespace {

// Plain process-wide state: the library starts and ends on the main thread only.
int32 sStartCount = 0;
int32 sBaseStartCount = 0;
GNFtpFactory* sFactory = nullptr;

GPathName& KitFolder()
{
    static GPathName sFolder;
    return sFolder;
}

std::string& KitFolderName()
{
    static std::string sName;
    return sName;
}

}  // namespace

void GNFtpSetLibraryFolder(const GPathName& inFolder, const std::string& inFolderName)
{
    KitFolder() = inFolder;
    KitFolderName() = inFolderName;
}

bool GNFtpInitialize()
{
    if (sStartCount++ != 0)
        return true;
    GNBaseInitialize();
    GNFtpSetFactory(new GNFtpIPWorksFactory(KitFolder(), KitFolderName()));
    return true;
}

void GNFtpTerminate()
{
    if (--sStartCount == 0) {
        GNFtpSetFactory(nullptr);
        GNBaseTerminate();
    }
    // An end without a start takes the count to -1 without any teardown; clamping it back to 0
    // lets the next GNFtpInitialize do the full setup again.
    if (sStartCount < 0)
        sStartCount = 0;
}

bool GNBaseInitialize()
{
    if (sBaseStartCount++ == 0) {
        BasicFrameworkInit();
        GNException::RegisterMessages();
    }
    return true;
}

void GNBaseTerminate()
{
    if (--sBaseStartCount == 0)
        BasicFrameworkExit();
    if (sBaseStartCount < 0)
        sBaseStartCount = 0;
}

GNFtpFactory* GNFtpGetFactory()
{
    return sFactory;
}

void GNFtpSetFactory(GNFtpFactory* inFactory)
{
    GNFtpFactory* previous = sFactory;
    sFactory = inFactory;
    // Installing the factory that is already installed must not delete it, or sFactory would be
    // left pointing at freed memory.
    if (previous != inFactory)
        delete previous;
}
