/*
 * Makes kit-backed FTP connections: the first Create opens the kit library under a mutex, and the
 * destructor closes it only after a successful load.
 */
#include "crashreporter/ftp/GNFtpIPWorksFactory.h"

#include "crashreporter/ftp/GNFtpKitLibrary.h"
#include "crashreporter/ftp/GNIPWorksFTPConnectionImp.h"

GNFtpIPWorksFactory::GNFtpIPWorksFactory(const GPathName& inKitFolder, const std::string& inKitFolderName)
    : mKitFolder(inKitFolder), mKitFolderName(inKitFolderName)
{}

GNFtpIPWorksFactory::~GNFtpIPWorksFactory()
{
    if (mLoaded)
        GNFtpUnloadKit();
}

GNFtpConnectionImp* GNFtpIPWorksFactory::Create(bool inFtps)
{
    LoadKitOnce();
    return new GNIPWorksFTPConnectionImp(inFtps);
}

void GNFtpIPWorksFactory::LoadKitOnce()
{
    std::lock_guard<std::mutex> lock(mLoading);
    if (mLoaded)
        return;
    GNFtpLoadKit(mKitFolder, mKitFolderName);
    // Reached only when loading did not throw, so a failed load is tried again by the next Create.
    mLoaded = true;
}
