/*
 * Collects what the kit's LDAP component reports through its events: the last failure code and
 * text, the accounts built from search entries, and the default naming context. Each search entry
 * goes, by the mode, either to CollectAccount or to ReadNamingContext, and both read the attribute
 * names and values of the current entry from the component. Certificate and connection texts are
 * held between events so that they can be added to the failure text of a later event. All of this
 * state lasts from one operation to the next until ClearLastResult and ClearAccounts reset it.
 */
#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "network/GNLdapAccount.h"
#include "network/GNLdapQueries.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "platform/ipworks/IPWorksNumbers.h"

#include <cctype>
#include <string>

// The kit's LDAP component (T: IPWorks::LDAP, or a test binding) with what its events report: the
// last failure, the accounts a search finds, or the default naming context of the root entry.
template <class T>
class GNIPWorksDepLdap : public GNIPWorksComponent<T> {
public:
    // What a found entry is used for.
    enum Mode : int32 {
        kReadNamingContext = 0,
        kCollectAccounts = 1,
    };

    // The mode is read again on every search entry, so a change takes effect from the next entry
    // on.
    void SetMode(int32 inMode) { mMode = inMode; }
    // The prefix is only passed on to GNLdapBuildLogonName when an account is built.
    void SetDomainPrefix(const GBuffer& inPrefix) { mDomainPrefix = inPrefix; }
    // Code -1 and an empty text: no failure was reported.
    void GetLastResult(int32& outCode, GBuffer& outText) const
    {
        outCode = mLastCode;
        outText = mLastText;
    }
    // This also drops any held certificate text or connection text, so that neither is attached to
    // a failure from a later operation.
    void ClearLastResult()
    {
        mLastCode = -1;
        mLastText = GBuffer();
        mPendingCertificateText = GBuffer();
        mConnectionText = GBuffer();
    }
    GTable<GNLdapAccount> GetAccounts() const { return mAccounts; }
    GBuffer GetDefaultNamingContext() const { return mDefaultNamingContext; }
    void ClearAccounts() { mAccounts = GTable<GNLdapAccount>(); }

    int FireConnectionStatus(IPWorks::EventRecord& ioEvent) override
    {
        // A status of 0 is treated as success: nothing is recorded, and a held certificate text
        // stays for a later failing status.
        if (ioEvent.Int(0) == 0)
            return 0;
        Record(ioEvent.Int(0), ioEvent.Text(1));
        // A certificate rejected earlier in FireServerCertificate is added to this failure, giving
        // "text; certificate status". It is added once and then dropped.
        if (!mPendingCertificateText.IsEmpty()) {
            AppendDetail(mLastText, mPendingCertificateText);
            mPendingCertificateText = GBuffer();
        }
        // This is kept so that the next FireError can add the connection failure to its own text.
        mConnectionText = mLastText;
        return 0;
    }
    int FireStatus(IPWorks::EventRecord& ioEvent) override
    {
        // Here the code is at index 1 and the text at index 2, and a code of 0 leaves the last
        // result as it was.
        if (ioEvent.Int(1) != 0)
            Record(ioEvent.Int(1), ioEvent.Text(2));
        return 0;
    }
    int FireError(IPWorks::EventRecord& ioEvent) override
    {
        Record(ioEvent.Int(0), ioEvent.Text(1));
        // The connection text is added to only one error and is then cleared.
        if (!mConnectionText.IsEmpty()) {
            AppendDetail(mLastText, mConnectionText);
            mConnectionText = GBuffer();
        }
        return 0;
    }
    int FireResult(IPWorks::EventRecord& ioEvent) override { return RecordResult(ioEvent); }
    int FireSearchComplete(IPWorks::EventRecord& ioEvent) override { return RecordResult(ioEvent); }
    int FireSearchEntry(IPWorks::EventRecord& ioEvent) override
    {
        const GBuffer dn(ioEvent.Text(1));
        if (mMode == kCollectAccounts)
            CollectAccount(dn);
        else
            ReadNamingContext();
        return 0;
    }
    int FireServerCertificate(IPWorks::EventRecord& ioEvent) override
    {
        constexpr int kStatus = 3;
        constexpr int kAccept = 4;
        // The accept flag is only read, never changed. When it is 0, the status text waits for the
        // next failing connection status.
        if (ioEvent.Int(kAccept) == 0)
            mPendingCertificateText = GBuffer(ioEvent.Text(kStatus));
        return 0;
    }

private:
    static void AppendDetail(GBuffer& ioText, const GBuffer& inDetail)
    {
        // The "; " separator is written even when ioText is empty.
        ioText.Append("; ", 2);
        ioText.Append(inDetail.GetData(), inDetail.GetLength());
    }

    static std::string Lower(const GBuffer& inText)
    {
        std::string text(reinterpret_cast<const char*>(inText.GetData()),
                         static_cast<std::size_t>(inText.GetLength()));
        // Characters are cast to unsigned char before std::tolower, because passing a negative
        // char is undefined behaviour.
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    void Record(int32 inCode, const char* inText)
    {
        mLastCode = inCode;
        mLastText = GBuffer(inText);
    }

    int RecordResult(IPWorks::EventRecord& ioEvent)
    {
        // The code is at index 2 and the text at index 3. A code of 0 keeps any failure recorded
        // earlier.
        if (ioEvent.Int(2) != 0)
            Record(ioEvent.Int(2), ioEvent.Text(3));
        return 0;
    }

    GBuffer Name(int32 inIndex)
    {
        return this->KitGetText(IPWorks::LDAPNumbers::Property::kAttributeName, inIndex);
    }
    GBuffer Value(int32 inIndex)
    {
        return this->KitGetText(IPWorks::LDAPNumbers::Property::kAttributeValue, inIndex);
    }

    void CollectAccount(const GBuffer& inDN)
    {
        GNLdapAccount account;
        account.dn = inDN;
        account.name = GNLdapGetCommonName(inDN);
        GBuffer principalName;
        GBuffer accountName;
        // This is the attribute count of the entry now being reported, so indexes run from 0 to
        // count - 1.
        const int32 count = this->KitGetInt(IPWorks::LDAPNumbers::Property::kAttributeCount);
        for (int32 i = 0; i < count; ++i) {
            const std::string name = Lower(Name(i));
            // Names are compared without regard to case. ReadKind returns the index from which
            // this loop goes on.
            if (name == "objectclass")
                i = ReadKind(i, count, account.kind);
            else if (name == "samaccountname")
                accountName = Value(i);
            else if (name == "userprincipalname")
                principalName = Value(i);
            else if (name == "mail")
                account.mail = Value(i);
        }
        // The logon name is built after the scan, so the attributes may come in any order.
        account.logonName = GNLdapBuildLogonName(inDN, principalName, accountName, mDomainPrefix);
        // An entry is appended even when no objectClass value matched, and then its kind keeps its
        // default.
        mAccounts.Append(account);
    }

    // Walks the values of objectClass from inFirst; returns the index of the last value read, so
    // that the scan goes on with the attribute after it.
    int32 ReadKind(int32 inFirst, int32 inCount, int32& ioKind)
    {
        for (int32 i = inFirst; i < inCount; ++i) {
            // A later index with a non-empty name begins the next attribute. Returning i - 1 lets
            // the caller's ++i land on it: with objectClass values at 3 and 4 and a name at 5,
            // this returns 4 and the scan goes on at 5.
            if (i > inFirst && !Name(i).IsEmpty())
                return i - 1;
            const std::string value = Lower(Value(i));
            // The first value of user, person or group decides the kind. Any later objectClass
            // values have empty names, so the caller's scan matches none of them.
            if (value == "user" || value == "person") {
                ioKind = kGNLdapUser;
                return i;
            }
            if (value == "group") {
                ioKind = kGNLdapGroup;
                return i;
            }
        }
        // With no match and no other attribute after it, this returns inCount, which ends the
        // caller's loop.
        return inCount;
    }

    void ReadNamingContext()
    {
        const int32 count = this->KitGetInt(IPWorks::LDAPNumbers::Property::kAttributeCount);
        for (int32 i = 0; i < count; ++i) {
            // Only the first defaultNamingContext attribute is used. If the entry has none, the
            // earlier value is kept.
            if (Lower(Name(i)) == "defaultnamingcontext") {
                mDefaultNamingContext = Value(i);
                return;
            }
        }
    }

    int32 mMode = kCollectAccounts;
    int32 mLastCode = -1;
    GBuffer mLastText;
    GTable<GNLdapAccount> mAccounts;
    GBuffer mDefaultNamingContext;
    GBuffer mDomainPrefix;
    GBuffer mPendingCertificateText;
    GBuffer mConnectionText;
};
