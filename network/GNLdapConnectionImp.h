#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "network/GNLdapAccount.h"

// A connection to an LDAP directory (an Active Directory domain controller in the first place).
// Texts are UTF-8. Failures throw GNException naming the step that failed.
class GNLdapConnectionImp {
public:
    GNLdapConnectionImp() = default;
    virtual ~GNLdapConnectionImp() = default;
    GNLdapConnectionImp(const GNLdapConnectionImp&) = delete;
    GNLdapConnectionImp& operator=(const GNLdapConnectionImp&) = delete;

    // The accounts under the base DN that match the filter.
    virtual GTable<GNLdapAccount> Search(const GBuffer& inFilter) = 0;
    // Binds unless connected; empty arguments take the configured user and password.
    virtual void Connect(const GBuffer& inUser, const GBuffer& inPassword) = 0;
    virtual bool Disconnect() = 0;
    virtual bool IsConnected() = 0;
    // Interrupts the directory operation that runs on another thread.
    virtual bool RunOperation12() = 0;
    // An empty base DN is filled with the server's default naming context.
    virtual void Configure(const GBuffer& inServer, int32 inPort, int32 inVersion, const GBuffer& inUser,
                           const GBuffer& inPassword, const GBuffer& inBaseDN, bool inUseDomainPrefix,
                           bool inUseTLS) = 0;
};
