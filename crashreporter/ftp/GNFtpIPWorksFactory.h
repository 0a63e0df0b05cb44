#pragma once

#include "crashreporter/ftp/GNFtpFactory.h"
#include "foundation/core/GPathName.h"

#include <mutex>
#include <string>

// Makes connections over the kit's FTP component. The first Create opens the kit library from the
// folder given; a failed opening is tried again by the next Create. The factory must outlive every
// connection it made: its destructor closes the library their kit objects live in.
class GNFtpIPWorksFactory : public GNFtpFactory {
public:
    // inKitFolderName: how a failure to load names the folder (its path when empty).
    explicit GNFtpIPWorksFactory(const GPathName& inKitFolder,
                                 const std::string& inKitFolderName = std::string());
    ~GNFtpIPWorksFactory() override;

    // Throws GNErrorID::kCannotLoadIPWorksFramework when the kit library cannot be opened.
    GNFtpConnectionImp* Create(bool inFtps) override;
    // Opens the kit library unless it is open.
    void LoadKitOnce();

private:
    GPathName mKitFolder;
    std::string mKitFolderName;
    bool mLoaded = false;
    std::mutex mLoading;  // connections may be created on more than one thread
};
