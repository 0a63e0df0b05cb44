#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTypes.h"

// A probe that sends one GET to a URL and tells whether a connection to the server was made,
// whatever the answer.
class PNMacHTTPConnectionTestImp {
public:
    PNMacHTTPConnectionTestImp() = default;
    virtual ~PNMacHTTPConnectionTestImp() = default;
    PNMacHTTPConnectionTestImp(const PNMacHTTPConnectionTestImp&) = delete;
    PNMacHTTPConnectionTestImp& operator=(const PNMacHTTPConnectionTestImp&) = delete;

    // Sends the GET; returns the kit's result code. The body is kept nowhere.
    virtual int32 Test(const GBuffer& inURL) = 0;
    // What the last connection event said: true when it reported a connection.
    virtual bool WasConnected() = 0;

protected:
    bool mConnected = false;
};
