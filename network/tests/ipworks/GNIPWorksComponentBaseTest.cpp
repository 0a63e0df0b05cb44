/*
 * Checks two parts of the component base. The static MapKitError turns a kit error code plus a
 * bitmask of error families into one network error ID, and the error-detail list keeps only the
 * newest texts. Each row of kMappings runs as its own parameterized test named after the row. The
 * detail tests use a fresh default-constructed component.
 */
#include "network/ipworks/GNIPWorksComponentBase.h"

#include "network/GNErrorIDs.h"
#include "network/tests/NetworkTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// families is the sum of the bit values listed above the table, such as 99 = 64 + 32 + 2 + 1.
struct Mapping {
    const char* name;
    int32 kitCode;
    int32 families;
    int32 networkID;
};

class MapKitError : public ::testing::TestWithParam<Mapping> {};

// The expected IDs rank DNS over connection (99 and 31 for code 100), UDP over HTTP (40 = 32 + 8
// for 118) and HTTP over connection (12 = 8 + 4 for 301). A code a family does not list, such as
// 226 for DNS or 277 to 279 for security, gives kGeneral, and so do no family at all and code 0.
TEST_P(MapKitError, GivesTheNetworkId)
{
    EXPECT_EQ(GNIPWorksComponentBase::MapKitError(GetParam().kitCode, GetParam().families),
              GetParam().networkID);
}

// Families: DNS 64, UDP 32, OAuth 16, HTTP 8, connection 4, security 2, socket 1.
const Mapping kMappings[] = {
    {"DnsBeforeConnection", 100, 99, GNErrorID::kDNSNoRecordsFound},
    {"ConnectionWithoutDns", 100, 31, GNErrorID::kCannotChangeRemotePortWhileConnecting},
    {"SocketDoesNotKnow100", 100, 1, GNErrorID::kGeneral},
    {"DnsLastCode", 225, 64, GNErrorID::kDNSCannotParseAddress},
    {"DnsPastItsCodes", 226, 64, GNErrorID::kGeneral},
    {"UdpMessageTooLong", 118, 32, GNErrorID::kUDPMessageTooLong},
    {"HttpFirewall", 118, 8, GNErrorID::kFirewallError},
    {"UdpBeforeHttp", 118, 40, GNErrorID::kUDPMessageTooLong},
    {"UdpCodePage", 434, 32, GNErrorID::kCannotConvertToCodePage},
    {"OAuthParamIndex", 169, 16, GNErrorID::kOAuthInvalidParamIndex},
    {"OAuthFirstCode", 801, 16, GNErrorID::kOAuthNoToken},
    {"OAuthLastCode", 812, 16, GNErrorID::kOAuthInvalidData},
    {"OAuthPastItsCodes", 813, 16, GNErrorID::kGeneral},
    {"HttpCanceled", 301, 8, GNErrorID::kCanceledByClient},
    {"ConnectionTimedOut", 301, 4, GNErrorID::kOperationTimedOut},
    {"HttpBeforeConnection", 301, 12, GNErrorID::kCanceledByClient},
    {"ConnectionDropped", 1120, 4, GNErrorID::kDroppedByRemoteHost},
    {"SecurityFirstCode", 270, 2, GNErrorID::kCannotLoadSecurityLibrary},
    {"SecurityHandshake", 276, 2, GNErrorID::kHandshakeFailed},
    {"SecurityGapStart", 277, 2, GNErrorID::kGeneral},
    {"SecurityGapEnd", 279, 2, GNErrorID::kGeneral},
    {"SecurityVerifyCertificate", 280, 2, GNErrorID::kCertificateVerificationFailed},
    {"SecurityDecrypting", 284, 2, GNErrorID::kDecryptionFailed},
    {"SocketWouldBlock", 10035, 1, GNErrorID::kWouldBlock},
    {"SocketConnectionRefused", 10061, 1, GNErrorID::kConnectionRefused},
    {"SocketRemotePath", 10071, 1, GNErrorID::kTooManyRemoteLevels},
    {"SocketNetworkUnavailable", 10091, 1, GNErrorID::kNetworkSubsystemUnavailable},
    {"SocketNoAddress", 11004, 1, GNErrorID::kNoAddressForName},
    {"NoFamilySelected", 10061, 0, GNErrorID::kGeneral},
    {"SuccessIsNoFamilysCode", 0, 127, GNErrorID::kGeneral},
};

// The row's name becomes the test's name, so every name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(ByFamily, MapKitError, ::testing::ValuesIn(kMappings),
                         [](const ::testing::TestParamInfo<Mapping>& info) {
                             return std::string(info.param.name);
                         });

// Converts each detail to UTF-8 so that tests can compare plain strings.
std::vector<std::string> Texts(const GTable<GString>& inTable)
{
    std::vector<std::string> texts;
    for (const GString& text : inTable)
        texts.push_back(Utf8(text));
    return texts;
}

// Eleven details are added and the first is dropped. The joined text puts a newline between
// entries and none after the last.
TEST(ErrorDetails, ElevenKeepTheLastTen)
{
    GNIPWorksComponentBase component;
    std::vector<std::string> expected;
    for (int i = 1; i <= 11; ++i) {
        component.AddErrorDetail(GString(i));
        if (i > 1)
            expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(Texts(component.GetErrorDetails()), expected);
    GString joined;
    component.GetErrorDetailsText(joined);
    EXPECT_EQ(Utf8(joined), "2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
}

// The joined text replaces what the argument held, so "stale" is gone. A single detail has no
// separator, and clearing leaves the list empty.
TEST(ErrorDetails, JoinedTextOfOneAndOfNone)
{
    GNIPWorksComponentBase component;
    GString joined("stale");
    component.GetErrorDetailsText(joined);
    EXPECT_EQ(Utf8(joined), "");
    component.AddErrorDetail(GString("Connection refused"));
    component.GetErrorDetailsText(joined);
    EXPECT_EQ(Utf8(joined), "Connection refused");
    component.ClearErrorDetails();
    EXPECT_TRUE(component.GetErrorDetails().IsEmpty());
}

}  // namespace
