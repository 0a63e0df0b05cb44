#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"
#include "network/GNLdapConnectionImp.h"
#include "network/ipworks/GNIPWorksDepLdap.h"
#include "network/ipworks/GNIPWorksLdapTexts.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <memory>
#include <string>

// The directory connection over the kit's LDAP component (T: IPWorks::LDAP, or a test binding).
// Every search and every failure works on a fresh component, so nothing of one search (bind,
// failure, accounts) reaches the next.
template <class T>
class GNIPWorksLdapConnectionImp : public GNLdapConnectionImp {
public:
    // The kit's time limit of every search, in seconds.
    static constexpr int32 kSearchTimeLimit = 60;
    // The most entries a search collects; more fail the search with the size limit's error (4),
    // as Active Directory does beyond its page size.
    static constexpr int32 kSearchSizeLimit = 1000;

    GNIPWorksLdapConnectionImp() : mComponent(std::make_unique<GNIPWorksDepLdap<T>>())
    {
        mComponent->KitConfig(GBuffer("InterruptImmediately=False"));
    }

    void Configure(const GBuffer& inServer, int32 inPort, int32 inVersion, const GBuffer& inUser,
                   const GBuffer& inPassword, const GBuffer& inBaseDN, bool inUseDomainPrefix,
                   bool inUseTLS) override
    {
        mServer = inServer;
        mPort = inPort;
        mVersion = inVersion;
        mUser = inUser;
        mPassword = inPassword;
        mBaseDN = inBaseDN;
        mUseDomainPrefix = inUseDomainPrefix;
        mUseTLS = inUseTLS;
        if (mBaseDN.IsEmpty())
            ReadDefaultNamingContext();
        Reset();
    }

    void Connect(const GBuffer& inUser, const GBuffer& inPassword) override
    {
        namespace P = IPWorks::LDAPNumbers::Property;
        if (IsConnected())
            return;
        mComponent->ClearLastResult();
        Check(mComponent->KitSetText(P::kServerName, mServer), GNErrorID::kActiveDirectoryServerNameError);
        Check(mComponent->KitSetInt(P::kServerPort, mPort), GNErrorID::kActiveDirectoryServerPortError);
        Check(mComponent->KitSetText(P::kDN, inUser.IsEmpty() ? mUser : inUser),
              GNErrorID::kActiveDirectoryDNError);
        Check(mComponent->KitSetText(P::kPassword, inPassword.IsEmpty() ? mPassword : inPassword),
              GNErrorID::kActiveDirectoryPasswordError);
        Check(mComponent->KitDo(IPWorks::LDAPNumbers::Method::kBind),
              GNErrorID::kActiveDirectoryBindStepError);
    }

    GTable<GNLdapAccount> Search(const GBuffer& inFilter) override
    {
        Reset();
        const KitFailure failure = RunSearch(mBaseDN, 2, GNIPWorksDepLdap<T>::kCollectAccounts, inFilter);
        Check(failure, GNErrorID::kLDAPSearchError);
        return mComponent->GetAccounts();
    }

    bool Disconnect() override { return mComponent->KitDo(IPWorks::LDAPNumbers::Method::kUnbind) == 0; }
    bool IsConnected() override
    {
        return mComponent->KitGetInt(IPWorks::LDAPNumbers::Property::kConnected) != 0;
    }
    // The kit's interrupt: safe from another thread while a search runs.
    bool RunOperation12() override
    {
        return mComponent->KitInterrupt(IPWorks::LDAPNumbers::Method::kMethod12) == 0;
    }

    // The last failure filled into a format (%1 code, %2 text) in UTF-8; false when none was reported.
    bool GetLastResultText(const GString& inFormat, GBuffer& outText)
    {
        int32 code = -1;
        GBuffer text;
        mComponent->GetLastResult(code, text);
        if (code == -1 && text.IsEmpty())
            return false;
        GString filled = inFormat;
        filled.Format2(GString(code), GNKitTextToString(text.GetCString()));
        const GBuffer utf8 = GNStringToUTF8(filled);
        const std::string described = GNLdapActiveDirectoryDescription(std::string(
            reinterpret_cast<const char*>(utf8.GetData()), static_cast<std::size_t>(utf8.GetLength())));
        outText = GBuffer(described.data(), static_cast<int32>(described.size()));
        return true;
    }

    // The kit's last error filled into a format (%1 code, %2 text) in UTF-8, when inKitResult is not 0.
    bool FormatLastKitError(int inKitResult, const GString& inFormat, GBuffer& outText)
    {
        if (inKitResult == 0)
            return false;
        GString filled = inFormat;
        filled.Format2(GString(mComponent->KitGetLastErrorCode()), mComponent->KitGetLastError());
        outText = GNStringToUTF8(filled);
        return true;
    }

    // The part of the user before its first backslash.
    GBuffer GetDomainPrefix() const
    {
        const int32 slash = mUser.FindChar('\\');
        return slash < 0 ? GBuffer() : GBuffer(mUser, 0, slash);
    }

    GBuffer GetBaseDN() const { return mBaseDN; }

private:
    // What the kit said of a failed call (result 0: none).
    struct KitFailure {
        int result = 0;
        int32 code = 0;
        GString text;
    };

    KitFailure LastKitFailure(int inKitResult) const
    {
        if (inKitResult == 0)
            return KitFailure();
        return {inKitResult, mComponent->KitGetLastErrorCode(), mComponent->KitGetLastError()};
    }

    void Reset()
    {
        namespace P = IPWorks::LDAPNumbers::Property;
        mComponent.reset();
        mComponent = std::make_unique<GNIPWorksDepLdap<T>>();
        mComponent->KitSetInt(P::kLDAPVersion, mVersion);
        if (mUseDomainPrefix)
            mComponent->SetDomainPrefix(GetDomainPrefix());
        constexpr int32 kImplicitTLS = 1;
        constexpr int32 kStartTLS = 2;
        constexpr int32 kNoTLS = 3;
        constexpr int32 kImplicitTLSPort = 636;
        mComponent->KitSetInt(P::kSSLStartMode,
                              mUseTLS ? (mPort == kImplicitTLSPort ? kImplicitTLS : kStartTLS) : kNoTLS);
    }

    // The search's failure is read before the unbind, whose success clears the kit's last error.
    KitFailure RunSearch(const GBuffer& inBase, int32 inScope, int32 inMode, const GBuffer& inFilter)
    {
        namespace P = IPWorks::LDAPNumbers::Property;
        Connect(GBuffer(), GBuffer());
        mComponent->KitSetText(P::kDN, inBase);
        mComponent->KitSetInt(P::kTimeLimit, kSearchTimeLimit);
        mComponent->KitSetInt(P::kSearchSizeLimit, kSearchSizeLimit);
        mComponent->KitSetInt(P::kSearchScope, inScope);
        mComponent->SetMode(inMode);
        const KitFailure failure =
            LastKitFailure(mComponent->KitDo(IPWorks::LDAPNumbers::Method::kSearch, {inFilter}));
        Disconnect();
        return failure;
    }

    void ReadDefaultNamingContext()
    {
        Reset();
        RunSearch(GBuffer(), 0, GNIPWorksDepLdap<T>::kReadNamingContext, GBuffer("(&)"));
        Check(KitFailure(), GNErrorID::kLDAPSearchError);
        mBaseDN = mComponent->GetDefaultNamingContext();
    }

    // Throws when the events reported a failure, or when the kit's result is not 0.
    void Check(int inKitResult, int32 inErrorID) { Check(LastKitFailure(inKitResult), inErrorID); }

    void Check(const KitFailure& inKitFailure, int32 inErrorID)
    {
        int32 code = -1;
        GBuffer text;
        mComponent->GetLastResult(code, text);
        const bool reported = code != -1 || !text.IsEmpty();
        if (!reported && inKitFailure.result == 0)
            return;
        if (!reported) {
            Reset();
            throw GNException(inErrorID, GString(inKitFailure.code), inKitFailure.text);
        }
        constexpr int32 kInvalidCredentials = 49;
        std::string description(reinterpret_cast<const char*>(text.GetData()),
                                static_cast<std::size_t>(text.GetLength()));
        if (code == kInvalidCredentials) {
            const std::string subCodeText = GNLdapSubCodeText(description);
            if (!subCodeText.empty())
                description = subCodeText;
        }
        Reset();
        throw GNException(inErrorID, GString(code), GNKitTextToString(description.c_str()));
    }

    GBuffer mServer;
    int32 mPort = 0;
    GBuffer mBaseDN;
    GBuffer mUser;
    GBuffer mPassword;
    std::unique_ptr<GNIPWorksDepLdap<T>> mComponent;
    int32 mVersion = 3;
    bool mUseDomainPrefix = true;
    bool mUseTLS = false;
};
