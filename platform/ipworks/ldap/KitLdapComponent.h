#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/ldap/KitLdapConnection.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit {

// The LDAP component over OpenLDAP's client library. Bind connects (plain, StartTLS or TLS from
// the first byte, as SSLStartMode says) and binds with DN and Password; Search runs a filter under
// DN with SearchScope, TimeLimit (seconds, 0: none) and SearchSizeLimit (entries, 0: none; a
// server that sends more than it asks is stopped there) and raises SearchEntry for every entry,
// whose attributes are then AttrType[i] and AttrValue[i] (one index per value; a further value of
// an attribute has an empty type); Unbind closes the connection; Interrupt stops a running search
// from another thread.
//
// The server's certificate is checked against the system's trust store (or the setting
// "TrustedCertificateFile") and the server's name; the ServerCertificate event may accept a
// certificate that failed, "VerifyServerCertificate=False" accepts any.
class LdapComponent : public Component {
public:
    explicit LdapComponent(const ComponentSetup& inSetup);
    ~LdapComponent() override;

    static const ComponentTable<LdapComponent>& Table();

    int Bind();
    int Search(const std::string& inFilter);
    int Unbind();
    void Interrupt() { mInterrupted.store(true); }

    int GetAttributeCount() const { return static_cast<int>(mAttributes.size()); }
    std::string GetAttributeName(int inIndex);
    std::string GetAttributeValue(int inIndex);
    bool IsConnected() const { return mConnection.IsOpen(); }

private:
    int Connect();
    int CheckCertificate(bool inRefused);
    int RaiseResult(int inEvent, int inMessageId, const std::string& inDN, int inCode,
                    const std::string& inText);
    int DeliverEntry(int inMessageId, void* inEntry);
    int FinishSearch(int inMessageId, void* inResult);
    int StopSearch(int inMessageId, int inCode, const std::string& inText);

    LdapEndpoint mEndpoint;
    LdapConnection mConnection;
    std::string mDN;
    std::string mPassword;
    int mScope = 2;
    int mTimeLimit = 0;
    int mSizeLimit = 0;
    bool mVerifyServerCertificate = true;
    bool mInterruptImmediately = false;
    std::atomic<bool> mInterrupted{false};
    std::vector<std::pair<std::string, std::string>> mAttributes;  // of the current entry
};

}  // namespace IPWorksKit
