#pragma once

#include "foundation/core/GBuffer.h"

// Whether a host answers a ping.
class GNPingImp {
public:
    GNPingImp() = default;
    virtual ~GNPingImp() = default;
    GNPingImp(const GNPingImp&) = delete;
    GNPingImp& operator=(const GNPingImp&) = delete;

    // Never throws: a host that cannot be pinged, for whatever reason, answers false.
    virtual bool PingHost(const GBuffer& inHost, int inFirst, int inSecond) = 0;
};
