// The directory helpers: names, filters (with the escaping of search values) and the settings'
// text form.
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNKitText.h"
#include "network/GNLdapQueries.h"
#include "network/GNLdapSettings.h"
#include "network/tests/NetworkTestText.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <sys/stat.h>

#include <ostream>
#include <string>

namespace {

// Converts a UTF-8 literal to the GString that the filter helpers take and return.
GString Text(const char* inUtf8)
{
    return GNKitTextToString(inUtf8);
}

// dn is the input, and expected is the byte string of the common name; an empty expected value
// means no name is returned.
struct CommonNameCase {
    const char* name;
    const char* dn;
    const char* expected;
};

// This makes gtest show only the case's name when a test fails, rather than the raw DN bytes.
void PrintTo(const CommonNameCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class LdapCommonName : public ::testing::TestWithParam<CommonNameCase> {};

TEST_P(LdapCommonName, IsTheUnescapedValueOfTheLeadingComponent)
{
    // The result is compared as bytes, so decoded hex pairs such as "\xC3\xB6" have to match
    // exactly.
    EXPECT_EQ(Bytes(GNLdapGetCommonName(GBuffer(GetParam().dn))), GetParam().expected);
}

// The leading component must be CN, in any case, and the DN needs at least one more component,
// otherwise the result is empty. A backslash escapes a special character or two hex digits of
// either case, and the hex pairs are decoded to bytes. Any malformed escape, a decoded NUL, a
// trailing backslash, or a component without '=' anywhere in the DN gives an empty result. Blanks
// around the separators are dropped, but an escaped blank is kept. Only the first value of a
// multi-valued component is used.
const CommonNameCase kCommonNames[] = {
    {"EscapedComma", "CN=Doe\\, John,OU=Staff,DC=corp", "Doe, John"},
    {"Plain", "cn=Sales,ou=Groups,dc=corp", "Sales"},
    {"OneComponentAlone", "cn=Sales", ""},
    {"OrganisationalUnitFirst", "OU=Staff,DC=corp", ""},
    {"OnlyEscapedCommas", "CN=a\\,b", "a,b"},
    {"OnlyHexEscapedCommas", "CN=a\\2Cb", "a,b"},
    {"OnlyHexEscapedCommaBetweenUTF8Pairs", "CN=J\\C3\\B6rg\\2C Jr", "J\xC3\xB6rg, Jr"},
    {"OneComponentWithHexEscapedUTF8", "cn=Jos\\C3\\A9", ""},
    {"DoubledBackslashLeavesOne", "CN=a\\\\b,DC=corp", "a\\b"},
    // The escaped backslash does not escape the comma after it.
    {"EscapedBackslashBeforeComma", "CN=a\\\\,DC=corp", "a\\"},
    // RFC 4514's hex pairs name bytes: slapd writes an escaped comma so.
    {"HexEscapedComma", "cn=Smith\\2C John,ou=People,dc=corp", "Smith, John"},
    {"HexEscapedUTF8", "cn=Jos\\C3\\A9,dc=corp", "Jos\xC3\xA9"},
    {"LowerCaseHexPair", "cn=a\\2cb,dc=corp", "a,b"},
    {"MultiValuedLeadingComponent", "cn=Sales+ou=Groups,dc=corp", "Sales"},
    {"BlanksAroundSeparators", "cn = Sales , ou=Groups", "Sales"},
    {"EscapedTrailingBlankStays", "cn=Sales\\ ,ou=Groups", "Sales "},
    {"TrailingBackslashIsMalformed", "cn=Sales,ou=Groups\\", ""},
    {"ComponentWithoutEqualsIsMalformed", "cn=Sales,Groups", ""},
    // Read as text, the value would end at the NUL: the name is refused, not cut.
    {"EscapedNulIsMalformed", "CN=a\\00b,OU=x", ""},
    {"HexPairWithANonHexDigitIsMalformed", "CN=a\\2G,OU=x", ""},
    {"EscapedLetterIsMalformed", "CN=a\\ZZ,OU=x", ""},
    {"LoneHexDigitIsMalformed", "CN=a\\4,OU=x", ""},
    {"EscapedSpecialCharacters", "CN=\\#1 \\\"a\\+b\\;\\<c\\>\\=,DC=x", "#1 \"a+b;<c>="},
};

// The lambda names each instance by its name field, so those names must stay unique and usable as
// gtest names.
INSTANTIATE_TEST_SUITE_P(Names, LdapCommonName, ::testing::ValuesIn(kCommonNames),
                         [](const auto& info) { return std::string(info.param.name); });

// principal, account and prefix are passed to GNLdapBuildLogonName with dn, and expected is the
// logon name; empty means none can be built.
struct LogonNameCase {
    const char* name;
    const char* dn;
    const char* principal;
    const char* account;
    const char* prefix;
    const char* expected;
};

void PrintTo(const LogonNameCase& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class LdapLogonName : public ::testing::TestWithParam<LogonNameCase> {};

TEST_P(LdapLogonName, FollowsPrincipalPrefixOrDomainComponents)
{
    const LogonNameCase& c = GetParam();
    EXPECT_EQ(Bytes(GNLdapBuildLogonName(GBuffer(c.dn), GBuffer(c.principal), GBuffer(c.account),
                                         GBuffer(c.prefix))),
              c.expected);
}

// A non-empty prefix gives prefix, a backslash and the account, but only when the DN has a DC
// component. Without a prefix, a non-empty principal is returned as it stands, even with no DC.
// Otherwise the decoded DC values are joined with dots after "account@". An empty DC value still
// keeps its dot, except that a single empty DC gives nothing. A malformed DN gives an empty
// result.
const LogonNameCase kLogonNames[] = {
    {"DomainComponents", "CN=jdoe,DC=Corp,DC=Example", "", "jdoe", "", "jdoe@Corp.Example"},
    {"DomainPrefix", "CN=jdoe,DC=Corp,DC=Example", "", "jdoe", "CORP", "CORP\\jdoe"},
    {"PrincipalName", "CN=jdoe,OU=x", "john@corp.example", "jdoe", "", "john@corp.example"},
    {"PrefixBeatsPrincipal", "CN=jdoe,DC=corp", "john@corp.example", "jdoe", "CORP", "CORP\\jdoe"},
    {"NoDomainComponent", "CN=jdoe,OU=Staff", "", "jdoe", "", ""},
    {"NoDomainComponentWithPrefix", "CN=jdoe,OU=Staff", "", "jdoe", "CORP", ""},
    {"EmptyFirstDomainComponent", "CN=jdoe,DC=,DC=corp", "", "jdoe", "", "jdoe@.corp"},
    {"EmptyMiddleDomainComponent", "CN=jdoe,DC=corp,DC=,DC=example", "", "jdoe", "", "jdoe@corp..example"},
    {"EmptyLastDomainComponent", "CN=jdoe,DC=corp,DC=", "", "jdoe", "", "jdoe@corp."},
    {"OnlyEmptyDomainComponents", "CN=jdoe,DC=,DC=", "", "jdoe", "", "jdoe@."},
    {"OneEmptyDomainComponent", "CN=jdoe,DC=", "", "jdoe", "", ""},
    // Only DC attributes form the domain, never "dc=" inside another attribute's value.
    {"EscapedCommaBeforeDomainComponentInAValue", "CN=x\\,dc=evil,DC=corp,DC=example", "", "jdoe", "",
     "jdoe@corp.example"},
    {"HexEscapedCommaBeforeDomainComponentInAValue", "CN=x\\2Cdc=evil,DC=corp,DC=example", "", "jdoe", "",
     "jdoe@corp.example"},
    {"DomainComponentOnlyInAValue", "CN=x\\,dc=evil,OU=Staff", "", "jdoe", "", ""},
    {"DomainComponentOnlyInAValueWithPrefix", "CN=x\\,dc=evil,OU=Staff", "", "jdoe", "CORP", ""},
    {"DomainComponentInAnotherAttributesValue", "CN=jdoe,OU=dc=evil,DC=corp", "", "jdoe", "", "jdoe@corp"},
    {"HexEscapedDomainValue", "CN=jdoe,DC=stra\\C3\\9Fe,DC=example", "", "jdoe", "", "jdoe@straße.example"},
    {"MalformedName", "CN=jdoe,DC=corp,", "", "jdoe", "", ""},
    // Never "jdoe@e": the rest of the domain would be lost.
    {"EscapedNulInTheDomain", "CN=J,DC=e\\00x,DC=com", "", "jdoe", "", ""},
    {"MalformedEscapeInTheDomain", "CN=J,DC=e\\x,DC=com", "", "jdoe", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Names, LdapLogonName, ::testing::ValuesIn(kLogonNames),
                         [](const auto& info) { return std::string(info.param.name); });

// Only kinds 0 and 1 have their own names; any other value, such as 7, is named "Unknown".
TEST(LdapAccountKind, NamesEveryKind)
{
    EXPECT_EQ(Bytes(GNLdapAccountKindName(0)), "User");
    EXPECT_EQ(Bytes(GNLdapAccountKindName(1)), "Group");
    EXPECT_EQ(Bytes(GNLdapAccountKindName(2)), "Unknown");
    EXPECT_EQ(GNLdapAccountKindQString(7), QString("Unknown"));
}

// An empty operand is dropped, so one filter is returned unwrapped and two empty ones give an
// empty filter. Two non-empty filters are wrapped as (|..) or (&..).
TEST(LdapFilters, CombineOnlyNonEmptyFilters)
{
    EXPECT_EQ(Utf8(GNLdapOrFilter(Text(""), Text("(cn=a)"))), "(cn=a)");
    EXPECT_EQ(Utf8(GNLdapOrFilter(Text(""), Text(""))), "");
    EXPECT_EQ(Utf8(GNLdapOrFilter(Text("(a=1)"), Text("(b=2)"))), "(|(a=1)(b=2))");
    EXPECT_EQ(Utf8(GNLdapAndFilter(Text("(a=1)"), Text(""))), "(a=1)");
    EXPECT_EQ(Utf8(GNLdapAndFilter(Text("(a=1)"), Text("(b=2)"))), "(&(a=1)(b=2))");
}

struct SearchFilterCase {
    const char* name;
    int flags;
    const char* text;
    const char* expected;
};

class LdapSearchFilter : public ::testing::TestWithParam<SearchFilterCase> {};

TEST_P(LdapSearchFilter, IsBuiltFromTheFlags)
{
    EXPECT_EQ(Utf8(GNLdapBuildSearchFilter(GetParam().flags, Text(GetParam().text))), GetParam().expected);
}

// Special characters become a backslash followed by two lower-case hex digits; for example '('
// becomes \28, '*' becomes \2a and '\' becomes \5c. In the substring form, only the two outer
// wildcards stay unescaped. Combined terms nest from left to right, as in (|(|A B) C). When the
// flags ask for no search term, the text is left out.
const SearchFilterCase kSearchFilters[] = {
    {"ExactGroupByName", 0x25, "Sales", "(&(objectClass=group)(cn=Sales))"},
    {"PersonByAccountSubstring", 0x0a, "jdoe", "(&(objectClass=person)(samaccountname=*jdoe*))"},
    {"EveryAttribute", 0x1c, "x", "(|(|(cn=*x*)(samaccountname=*x*))(mail=*x*))"},
    {"PeopleAndGroups", 0x23, "x", "(|(objectClass=person)(objectClass=group))"},
    {"NoBits", 0, "x", ""},
    {"SpecialCharactersAreEscaped", 0x24, "Ann (Star*)\\", "(cn=Ann \\28Star\\2a\\29\\5c)"},
    {"SubstringKeepsOnlyItsOwnWildcards", 0x04, "a*b", "(cn=*a\\2ab*)"},
};

INSTANTIATE_TEST_SUITE_P(Flags, LdapSearchFilter, ::testing::ValuesIn(kSearchFilters),
                         [](const auto& info) { return std::string(info.param.name); });

// The membership helpers escape only filter specials: the commas and '=' of a DN pass through
// unchanged. A name holding ")(" stays inside a single member value instead of ending the clause.
// With true, the memberOf attribute gains the matching-rule OID shown in the expected filter.
TEST(LdapFilters, MembershipFiltersEscapeTheName)
{
    EXPECT_EQ(Utf8(GNLdapGroupsOfMemberFilter(Text("cn=a,dc=b"))),
              "(&(member=cn=a,dc=b)(objectClass=group))");
    EXPECT_EQ(Utf8(GNLdapMembersOfGroupFilter(Text("cn=g,dc=b"), false)),
              "(&(memberOf=cn=g,dc=b)(objectClass=person))");
    EXPECT_EQ(Utf8(GNLdapMembersOfGroupFilter(Text("cn=g,dc=b"), true)),
              "(&(memberOf:1.2.840.113556.1.4.1941:=cn=g,dc=b)(objectClass=person))");
    EXPECT_EQ(Utf8(GNLdapGroupsOfMemberFilter(Text("cn=x)(objectClass=*"))),
              "(&(member=cn=x\\29\\28objectClass=\\2a)(objectClass=group))");
}

// The GString is built from a 3-byte buffer so that the NUL is part of the value and not its end.
TEST(LdapFilters, EscapeCoversNul)
{
    const char value[] = {'a', '\0', 'b'};
    EXPECT_EQ(Utf8(GNLdapEscapeFilterValue(
                  GString(GBuffer(value, 3), GUTF8Encoding::GetDefault(), GString::kKeepEncoding))),
              "a\\00b");
}

// The '@' form gives the part before '@', and the backslash form gives the part between the first
// and second backslash. A name in neither form gives an empty QString.
TEST(LdapUserNamePart, TakesTheUserOfEitherForm)
{
    EXPECT_EQ(GNLdapUserNamePart("jdoe@corp.example"), QString("jdoe"));
    EXPECT_EQ(GNLdapUserNamePart("CORP\\jdoe"), QString("jdoe"));
    EXPECT_EQ(GNLdapUserNamePart("CORP\\jdoe\\x"), QString("jdoe"));
    EXPECT_EQ(GNLdapUserNamePart("jdoe"), QString());
}

// The server set before Clear must be gone, and the cleared fields still make eight items joined
// by seven ';'.
TEST(LdapSettingsText, ClearedSettingsGiveEightItems)
{
    GNLdapSettings settings;
    settings.server = "x";
    settings.Clear();
    // "0", "0", "1", "0" in Base64.
    EXPECT_EQ(settings.ToText(), QString(";MA==;MA==;;;;MQ==;MA=="));
}

// user and password contain ';', '=' and non-ASCII bytes, which each item's encoding must carry
// through without adding separators.
TEST(LdapSettingsText, RoundTripsEveryField)
{
    GNLdapSettings settings;
    settings.server = "dc1.corp.example";
    settings.port = 636;
    settings.version = 3;
    settings.user = QString::fromUtf8("CORP\\j\xc3\xb6rg;x");
    settings.password = "p;ss=word";
    settings.baseDN = "DC=corp,DC=example";
    settings.useDomainPrefix = false;
    settings.useTLS = true;
    const GNLdapSettings read(settings.ToText());
    EXPECT_EQ(read.server, settings.server);
    EXPECT_EQ(read.port, 636u);
    EXPECT_EQ(read.version, 3u);
    EXPECT_EQ(read.user, settings.user);
    EXPECT_EQ(read.password, settings.password);
    EXPECT_EQ(read.baseDN, settings.baseDN);
    EXPECT_FALSE(read.useDomainPrefix);
    EXPECT_TRUE(read.useTLS);
    // Seven separators mean exactly eight items, even though two of the values contain ';'.
    EXPECT_EQ(settings.ToText().count(';'), 7);
}

TEST(LdapSettingsText, TlsIsReadFromExactlyEightItemsOnly)
{
    GNLdapSettings settings;
    settings.useTLS = true;
    const QStringList items = settings.ToText().split(';');
    // Both seven items and nine items leave useTLS false; only exactly eight items are read for
    // it.
    EXPECT_FALSE(GNLdapSettings(items.mid(0, 7).join(';')).useTLS);
    EXPECT_FALSE(GNLdapSettings(items.join(';') + ";MQ==").useTLS);
    EXPECT_TRUE(GNLdapSettings(items.join(';')).useTLS);
}

TEST(LdapSettingsText, ShortTextGivesClearedSettings)
{
    // Two items are too few, so every field takes its cleared value, and the cleared value of
    // useDomainPrefix is true.
    const GNLdapSettings settings("ZGM=;MzAw");
    EXPECT_TRUE(settings.server.isEmpty());
    EXPECT_EQ(settings.port, 0u);
    EXPECT_TRUE(settings.useDomainPrefix);
}

TEST(LdapSettingsText, NonNumbersAndStrayCharactersAreTolerated)
{
    // A stray '!' in the server item is skipped while decoding, and a port item that reads as no
    // number gives 0 without spoiling the other fields.
    const GNLdapSettings settings("ZG!M=;eA==;Mw==;;;;MA==;MA==");
    EXPECT_EQ(settings.server, QString("dc"));
    EXPECT_EQ(settings.port, 0u);
    EXPECT_EQ(settings.version, 3u);
}

TEST(LdapSettingsFile, IsWrittenForItsOwnerOnlyAndReadBack)
{
    travok::testing::TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.File("ldap.txt"));
    GNLdapSettings settings;
    settings.server = "dc1";
    settings.password = "secret";
    ASSERT_TRUE(settings.WriteToFile(path));
    // The file holds the password, so its mode must allow access to the owner only: 0600 after
    // masking with 0777.
    struct stat info {};
    ASSERT_EQ(stat(folder.File("ldap.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    GNLdapSettings read;
    ASSERT_TRUE(read.ReadFromFile(path));
    EXPECT_EQ(read.password, QString("secret"));
    EXPECT_EQ(read.ToText(), settings.ToText());
}

}  // namespace
