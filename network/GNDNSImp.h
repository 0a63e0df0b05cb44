#pragma once

#include "foundation/core/GBuffer.h"

// A DNS lookup: the first value the kit's DNS component reports for a name.
class GNDNSImp {
public:
    GNDNSImp() = default;
    virtual ~GNDNSImp() = default;
    GNDNSImp(const GNDNSImp&) = delete;
    GNDNSImp& operator=(const GNDNSImp&) = delete;

    // Throws GNException when the query fails or finds no record.
    virtual GBuffer Lookup(const GBuffer& inName) = 0;
};
