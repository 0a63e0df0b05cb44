#include "network/ipworks/GNIPWorksComponentBase.h"
#include "network/tests/NetworkTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Mapping {
    const char* name;
    int32 kitCode;
    int32 families;
    int32 networkID;
};

class MapKitError : public ::testing::TestWithParam<Mapping> {};

TEST_P(MapKitError, GivesTheNetworkId)
{
    EXPECT_EQ(GNIPWorksComponentBase::MapKitError(GetParam().kitCode, GetParam().families),
              GetParam().networkID);
}

// Families: DNS 64, UDP 32, OAuth 16, HTTP 8, connection 4, security 2, socket 1.
const Mapping kMappings[] = {
    {"DnsBeforeConnection", 100, 99, 10111222},
    {"ConnectionWithoutDns", 100, 31, 10111118},
    {"SocketDoesNotKnow100", 100, 1, 10111000},
    {"DnsLastCode", 225, 64, 10111228},
    {"DnsPastItsCodes", 226, 64, 10111000},
    {"UdpMessageTooLong", 118, 32, 10111237},
    {"HttpFirewall", 118, 8, 10111105},
    {"UdpBeforeHttp", 118, 40, 10111237},
    {"UdpCodePage", 434, 32, 10111189},
    {"OAuthParamIndex", 169, 16, 10111209},
    {"OAuthFirstCode", 801, 16, 10111210},
    {"OAuthLastCode", 812, 16, 10111221},
    {"OAuthPastItsCodes", 813, 16, 10111000},
    {"HttpCanceled", 301, 8, 10111016},
    {"ConnectionTimedOut", 301, 4, 10111010},
    {"HttpBeforeConnection", 301, 12, 10111016},
    {"ConnectionDropped", 1120, 4, 10111132},
    {"SecurityFirstCode", 270, 2, 10111191},
    {"SecurityHandshake", 276, 2, 10111197},
    {"SecurityGapStart", 277, 2, 10111000},
    {"SecurityGapEnd", 279, 2, 10111000},
    {"SecurityVerifyCertificate", 280, 2, 10111198},
    {"SecurityDecrypting", 284, 2, 10111202},
    {"SocketWouldBlock", 10035, 1, 10111062},
    {"SocketConnectionRefused", 10061, 1, 10111088},
    {"SocketRemotePath", 10071, 1, 10111098},
    {"SocketNetworkUnavailable", 10091, 1, 10111144},
    {"SocketNoAddress", 11004, 1, 10111104},
    {"NoFamilySelected", 10061, 0, 10111000},
    {"SuccessIsNoFamilysCode", 0, 127, 10111000},
};

INSTANTIATE_TEST_SUITE_P(ByFamily, MapKitError, ::testing::ValuesIn(kMappings),
                         [](const ::testing::TestParamInfo<Mapping>& info) {
                             return std::string(info.param.name);
                         });

std::vector<std::string> Texts(const GTable<GString>& inTable)
{
    std::vector<std::string> texts;
    for (const GString& text : inTable)
        texts.push_back(Utf8(text));
    return texts;
}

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
