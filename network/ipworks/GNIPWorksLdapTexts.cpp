/*
 * Turns Active Directory logon failure descriptions into readable text by searching them for known
 * sub-codes. GNLdapSubCodeText walks the sub-code table in its order and returns the first match.
 * GNLdapActiveDirectoryDescription rewrites only descriptions that name AcceptSecurityContext.
 */
#include "network/ipworks/GNIPWorksLdapTexts.h"

namespace {

struct SubCode {
    const char* code;
    const char* text;
};

// Looked for in this order.
constexpr SubCode kSubCodes[] = {
    {"525", "User not found"},
    {"52e", "Invalid user credentials"},
    {"530", "Not permitted to logon at this time"},
    {"531", "Not permitted to logon at this workstation"},
    {"532", "Password expired"},
    {"533", "Account disabled"},
    {"701", "Account expired"},
    {"773", "User must reset password"},
    {"775", "User account locked"},
};

}  // namespace

std::string GNLdapSubCodeText(const std::string& inDescription)
{
    for (const SubCode& subCode : kSubCodes) {
        // This is a plain substring search, and the first table entry found wins. For example,
        // "...data 775, v2580" gives "User account locked".
        if (inDescription.find(subCode.code) != std::string::npos)
            return subCode.text;
    }
    return std::string();
}

std::string GNLdapActiveDirectoryDescription(const std::string& inDescription)
{
    if (inDescription.find("AcceptSecurityContext") == std::string::npos)
        return inDescription;
    const std::string text = GNLdapSubCodeText(inDescription);
    // A description with no known sub-code comes back unchanged, even when it names
    // AcceptSecurityContext.
    return text.empty() ? inDescription : "Cannot connect to Active Directory server. " + text;
}
