#pragma once

#include "crashreporter/ftp/GNFtpFactory.h"
#include "foundation/core/GPathName.h"

#include <mutex>

// Makes connections over the kit's FTP component. The first Create opens the kit library from the
// folder given; a failed opening is tried again by the next Create. The factory must outlive every
// connection it made: its destructor closes the library their kit objects live in.
class GNFtpIPWorksFactory : public GNFtpFactory {
public:
    explicit GNFtpIPWorksFactory(const GPathName& inKitFolder);
    ~GNFtpIPWorksFactory() override;

    // Throws GNErrorID::kCannotLoadIPWorksFramework when the kit library cannot be opened.
    GNFtpConnectionImp* Create(bool inFtps) override;
    // Opens the kit library unless it is open.
    void LoadKitOnce();

private:
    GPathName mKitFolder;
    bool mLoaded = false;
    std::mutex mLoading;  // connections may be created on more than one thread
};
