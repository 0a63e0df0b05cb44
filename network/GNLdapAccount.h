#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GRelocatable.h"
#include "foundation/core/GTypes.h"
#include "network/GNLdapQueries.h"

// One account a directory search found (texts in UTF-8).
struct GNLdapAccount {
    GBuffer dn;
    GBuffer name;       // GNLdapGetCommonName of the DN
    GBuffer logonName;  // GNLdapBuildLogonName
    GBuffer mail;       // empty when the entry has none
    int32 kind = kGNLdapUnknown;
};

template <>
struct GIsRelocatable<GNLdapAccount> : std::true_type {};
