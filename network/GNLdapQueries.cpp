#include "network/GNLdapQueries.h"

#include "network/GNKitText.h"

#include <cctype>
#include <string>

namespace {

std::string Utf8Text(const GBuffer& inText)
{
    return std::string(reinterpret_cast<const char*>(inText.GetData()),
                       static_cast<std::size_t>(inText.GetLength()));
}

std::string Utf8Text(const GString& inText)
{
    return Utf8Text(GNStringToUTF8(inText));
}

GBuffer ToBuffer(const std::string& inText)
{
    return GBuffer(inText.data(), static_cast<int32>(inText.size()));
}

GString ToString(const std::string& inText)
{
    return GNKitTextToString(inText.c_str());
}

std::string Lower(std::string inText)
{
    for (char& c : inText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return inText;
}

// Replaces every "%1" of a pattern with a value.
std::string Fill(const std::string& inPattern, const std::string& inValue)
{
    std::string result;
    for (std::size_t i = 0; i < inPattern.size(); ++i) {
        if (inPattern.compare(i, 2, "%1") == 0) {
            result += inValue;
            ++i;
        } else {
            result += inPattern[i];
        }
    }
    return result;
}

std::string Join(const char* inOperator, const std::string& inA, const std::string& inB)
{
    if (inA.empty())
        return inB;
    if (inB.empty())
        return inA;
    return std::string("(") + inOperator + inA + inB + ")";
}

std::string EscapeValue(const std::string& inValue)
{
    std::string result;
    for (char c : inValue) {
        switch (c) {
        case '*':
            result += "\\2a";
            break;
        case '(':
            result += "\\28";
            break;
        case ')':
            result += "\\29";
            break;
        case '\\':
            result += "\\5c";
            break;
        case '\0':
            result += "\\00";
            break;
        default:
            result += c;
        }
    }
    return result;
}

}  // namespace

// Escapes are read from left to right, so an escaped backslash before a comma does not hide
// the comma that ends the component.
GBuffer GNLdapGetCommonName(const GBuffer& inDN)
{
    const std::string dn = Utf8Text(inDN);
    if (Lower(dn.substr(0, 3)) != "cn=")
        return GBuffer();
    std::string value;
    bool endsAtComma = false;
    for (std::size_t i = 3; i < dn.size(); ++i) {
        if (dn[i] == '\\') {
            if (i + 1 < dn.size())
                value += dn[++i];
        } else if (dn[i] == ',') {
            endsAtComma = true;
            break;
        } else {
            value += dn[i];
        }
    }
    // A name that is one component alone has no common name.
    if (!endsAtComma && dn.find(',') == std::string::npos)
        return GBuffer();
    return ToBuffer(value);
}

GBuffer GNLdapBuildLogonName(const GBuffer& inDN, const GBuffer& inUserPrincipalName,
                             const GBuffer& inAccountName, const GBuffer& inDomainPrefix)
{
    if (!inUserPrincipalName.IsEmpty() && inDomainPrefix.IsEmpty())
        return inUserPrincipalName;
    const std::string dn = Utf8Text(inDN);
    const std::string lower = Lower(dn);
    const std::size_t first = lower.find("dc=");
    if (first == std::string::npos)
        return GBuffer();
    const std::string account = Utf8Text(inAccountName);
    if (!inDomainPrefix.IsEmpty())
        return ToBuffer(Utf8Text(inDomainPrefix) + "\\" + account);
    std::string domain;
    // Every component counts, an empty one too: it still takes its place between the dots.
    for (std::size_t at = first; at != std::string::npos; at = lower.find("dc=", at + 3)) {
        const std::size_t start = at + 3;
        const std::size_t end = dn.find(',', start);
        if (at != first)
            domain += '.';
        domain += dn.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return domain.empty() ? GBuffer() : ToBuffer(account + "@" + domain);
}

GBuffer GNLdapAccountKindName(int32 inKind)
{
    switch (inKind) {
    case kGNLdapUser:
        return GBuffer("User");
    case kGNLdapGroup:
        return GBuffer("Group");
    default:
        return GBuffer("Unknown");
    }
}

QString GNLdapAccountKindQString(int32 inKind)
{
    return QString::fromUtf8(GNLdapAccountKindName(inKind).GetCString());
}

GString GNLdapEscapeFilterValue(const GString& inValue)
{
    return ToString(EscapeValue(Utf8Text(inValue)));
}

GString GNLdapOrFilter(const GString& inA, const GString& inB)
{
    return ToString(Join("|", Utf8Text(inA), Utf8Text(inB)));
}

GString GNLdapAndFilter(const GString& inA, const GString& inB)
{
    return ToString(Join("&", Utf8Text(inA), Utf8Text(inB)));
}

// The search text is escaped: only the wildcards of a substring match are the filter's own.
GString GNLdapBuildSearchFilter(int32 inFlags, const GString& inText)
{
    std::string text = EscapeValue(Utf8Text(inText));
    if ((inFlags & kGNLdapExactMatch) == 0)
        text = "*" + text + "*";
    std::string classes;
    if (inFlags & kGNLdapIncludePeople)
        classes = "(objectClass=person)";
    if (inFlags & kGNLdapIncludeGroups)
        classes = Join("|", classes, "(objectClass=group)");
    std::string attributes;
    if (inFlags & kGNLdapMatchCommonName)
        attributes = Fill("(cn=%1)", text);
    if (inFlags & kGNLdapMatchAccountName)
        attributes = Join("|", attributes, Fill("(samaccountname=%1)", text));
    if (inFlags & kGNLdapMatchMail)
        attributes = Join("|", attributes, Fill("(mail=%1)", text));
    return ToString(Join("&", classes, attributes));
}

GString GNLdapGroupsOfMemberFilter(const GString& inMemberDN)
{
    return ToString(Fill("(&(member=%1)(objectClass=group))", EscapeValue(Utf8Text(inMemberDN))));
}

GString GNLdapMembersOfGroupFilter(const GString& inGroupDN, bool inNested)
{
    const char* pattern = inNested ? "(&(memberOf:1.2.840.113556.1.4.1941:=%1)(objectClass=person))"
                                   : "(&(memberOf=%1)(objectClass=person))";
    return ToString(Fill(pattern, EscapeValue(Utf8Text(inGroupDN))));
}

QString GNLdapUserNamePart(const QString& inLogonName)
{
    const int at = inLogonName.indexOf(QLatin1Char('@'));
    if (at >= 0)
        return inLogonName.left(at);
    return inLogonName.section(QLatin1Char('\\'), 1, 1);
}
