#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

#include <QString>

// Stateless helpers for LDAP directories (Active Directory in the first place): search filters,
// the parts of names and the texts of account kinds. Texts in GBuffers are UTF-8.

// The kind of a directory account.
enum GNLdapAccountKind : int32 {
    kGNLdapUser = 0,
    kGNLdapGroup = 1,
    kGNLdapUnknown = 2,
};

// What GNLdapBuildSearchFilter looks for.
enum GNLdapSearchFlags : int32 {
    kGNLdapIncludeGroups = 0x01,
    kGNLdapIncludePeople = 0x02,
    kGNLdapMatchCommonName = 0x04,
    kGNLdapMatchAccountName = 0x08,
    kGNLdapMatchMail = 0x10,
    kGNLdapExactMatch = 0x20,
};

// The value of the CN attribute of a distinguished name's leading component, unescaped (RFC 4514:
// "\," and "\2C" alike, hex pairs byte by byte, so UTF-8 sequences too); empty when the name does
// not start with one, has no comma at all (one component whose value holds no comma) or is
// malformed (also for an escape of anything but a hex pair or one of RFC 4514's special characters,
// and for an escaped NUL).
GBuffer GNLdapGetCommonName(const GBuffer& inDN);
// The name an account logs on with: the user principal name, else account@dc.values (the values of
// the name's DC attributes, unescaped), or prefix\account when a domain prefix is given (the name
// must have a DC attribute); empty for a malformed name.
GBuffer GNLdapBuildLogonName(const GBuffer& inDN, const GBuffer& inUserPrincipalName,
                             const GBuffer& inAccountName, const GBuffer& inDomainPrefix);
// "User", "Group" or "Unknown".
GBuffer GNLdapAccountKindName(int32 inKind);
QString GNLdapAccountKindQString(int32 inKind);

// A value as it may stand in a filter: "*", "(", ")", "\" and NUL as "\2a", "\28", "\29", "\5c"
// and "\00", so that a value can never change what a filter asks.
GString GNLdapEscapeFilterValue(const GString& inValue);

// Two filters joined with "|" or "&"; when one is empty, the other one.
GString GNLdapOrFilter(const GString& inA, const GString& inB);
GString GNLdapAndFilter(const GString& inA, const GString& inB);
// The filter of GNLdapSearchFlags for a search text; empty when no bits are set. Without
// kGNLdapExactMatch the text matches as a substring.
GString GNLdapBuildSearchFilter(int32 inFlags, const GString& inText);
// The groups that list a member directly.
GString GNLdapGroupsOfMemberFilter(const GString& inMemberDN);
// The people in a group; nested also finds the members of groups in the group (Active
// Directory's transitive matching rule).
GString GNLdapMembersOfGroupFilter(const GString& inGroupDN, bool inNested);

// The user part of a logon name: before "@" in user@domain, after the backslash in domain\user.
QString GNLdapUserNamePart(const QString& inLogonName);
