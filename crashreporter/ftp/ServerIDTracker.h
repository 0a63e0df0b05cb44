#pragma once

#include "crashreporter/ftp/GNFtpConnectionLog.h"
#include "foundation/core/GNonCopyable.h"
#include "foundation/core/GTypes.h"

// Names the server product from the first "220" line of its greeting, while a connection logs on:
// 1 Pure-FTPd, 0 Cerberus, 2 Rumpus, 3 Microsoft FTP Service (searched in that order, ignoring
// case), -1 none of them; -2 while no greeting has been seen.
class ServerIDTracker : public GNFtpConnectionLog, public GNonCopyable {
public:
    static constexpr int32 kNoGreeting = -2;

    ~ServerIDTracker() override;
    void OnLine(const char* inLine) override;
    int32 GetID() const { return mID; }

private:
    int32 mID = kNoGreeting;
};
