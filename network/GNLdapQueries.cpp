#include "network/GNLdapQueries.h"

#include "network/GNKitText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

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

int HexDigit(char inCharacter)
{
    if (inCharacter >= '0' && inCharacter <= '9')
        return inCharacter - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(inCharacter)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// One attribute-value pair of a distinguished name, its value unescaped.
struct NamePair {
    std::size_t rdn;  // the pair's place: 0 for the leading relative name
    std::string type;
    std::string value;
};

// The characters RFC 4514 lets "\" escape as themselves.
bool IsEscapableInDistinguishedName(char inCharacter)
{
    return inCharacter != '\0' && std::strchr("\\\" +,;<>#=", inCharacter) != nullptr;
}

// Reads a value up to the next unescaped "," or "+": "\" with two hex digits gives the byte they
// name, before one of RFC 4514's special characters that character. Any other escape is malformed
// (false), and so is an escaped NUL, which would cut the value where it is read as text.
// Unescaped blanks at its ends are dropped.
bool ReadNameValue(const std::string& inDN, std::size_t& ioAt, std::string& outValue)
{
    std::size_t escapedEnd = 0;  // the value's length up to its last escaped character
    for (; ioAt < inDN.size() && inDN[ioAt] != ',' && inDN[ioAt] != '+'; ++ioAt) {
        if (outValue.empty() && escapedEnd == 0 && inDN[ioAt] == ' ')
            continue;
        if (inDN[ioAt] != '\\') {
            outValue += inDN[ioAt];
            continue;
        }
        if (++ioAt == inDN.size())
            return false;
        const int high = HexDigit(inDN[ioAt]);
        const int low = ioAt + 1 < inDN.size() ? HexDigit(inDN[ioAt + 1]) : -1;
        if (high >= 0 && low >= 0) {
            if (high == 0 && low == 0)
                return false;
            outValue += static_cast<char>(high * 16 + low);
            ++ioAt;
        } else if (IsEscapableInDistinguishedName(inDN[ioAt])) {
            outValue += inDN[ioAt];
        } else {
            return false;
        }
        escapedEnd = outValue.size();
    }
    while (outValue.size() > escapedEnd && outValue.back() == ' ')
        outValue.pop_back();
    return true;
}

// The pairs of a distinguished name as RFC 4514 writes it: relative names separated by ",",
// pairs within one by "+", each "type=value". False for a malformed name.
bool ParseDistinguishedName(const std::string& inDN, std::vector<NamePair>& outPairs)
{
    outPairs.clear();
    std::size_t rdn = 0;
    std::size_t at = 0;
    while (at < inDN.size()) {
        NamePair pair{rdn, std::string(), std::string()};
        const std::size_t equals = inDN.find_first_of("=,+", at);
        if (equals == std::string::npos || inDN[equals] != '=')
            return false;
        pair.type = inDN.substr(at, equals - at);
        pair.type.erase(0, pair.type.find_first_not_of(' '));
        pair.type.erase(pair.type.find_last_not_of(' ') + 1);
        at = equals + 1;
        if (pair.type.empty() || !ReadNameValue(inDN, at, pair.value))
            return false;
        outPairs.push_back(pair);
        if (at == inDN.size())
            break;
        if (inDN[at] == ',')
            ++rdn;
        if (++at == inDN.size())
            return false;  // a separator must be followed by a pair
    }
    return true;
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

// A name without any comma has no common name: one component alone, unless its value holds a comma
// ("\," or "\2C" alike).
bool HasComma(const std::vector<NamePair>& inPairs)
{
    return std::any_of(inPairs.begin(), inPairs.end(), [](const NamePair& inPair) {
        return inPair.rdn > 0 || inPair.value.find(',') != std::string::npos;
    });
}

}  // namespace

// The name is read as RFC 4514 pairs, so that an escaped comma, "\," or "\2C", stays in the value.
GBuffer GNLdapGetCommonName(const GBuffer& inDN)
{
    std::vector<NamePair> pairs;
    if (!ParseDistinguishedName(Utf8Text(inDN), pairs) || !HasComma(pairs))
        return GBuffer();
    for (const NamePair& pair : pairs) {
        if (pair.rdn == 0 && Lower(pair.type) == "cn")
            return ToBuffer(pair.value);
    }
    return GBuffer();
}

// Only DC attributes form the domain: "dc=" inside another attribute's value (an escaped
// "x\,dc=evil") must not name one.
GBuffer GNLdapBuildLogonName(const GBuffer& inDN, const GBuffer& inUserPrincipalName,
                             const GBuffer& inAccountName, const GBuffer& inDomainPrefix)
{
    if (!inUserPrincipalName.IsEmpty() && inDomainPrefix.IsEmpty())
        return inUserPrincipalName;
    std::vector<NamePair> pairs;
    if (!ParseDistinguishedName(Utf8Text(inDN), pairs))
        return GBuffer();
    std::string domain;
    bool underDomain = false;
    // Every component counts, an empty one too: it still takes its place between the dots.
    for (const NamePair& pair : pairs) {
        if (Lower(pair.type) != "dc")
            continue;
        if (underDomain)
            domain += '.';
        domain += pair.value;
        underDomain = true;
    }
    if (!underDomain)
        return GBuffer();
    const std::string account = Utf8Text(inAccountName);
    if (!inDomainPrefix.IsEmpty())
        return ToBuffer(Utf8Text(inDomainPrefix) + "\\" + account);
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
