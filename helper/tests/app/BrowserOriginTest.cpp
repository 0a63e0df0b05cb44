// Addresses brought to the origin a browser sends for a page there, as a browser reads the address.

#include "helper/app/BrowserOrigin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One address and the origin expected for it. name becomes the generated test's suffix through the
// lambda passed to INSTANTIATE_TEST_SUITE_P, so names must be unique within a suite and valid in a
// gtest name.
struct OriginCase {
    const char* name;
    const char* address;
    const char* origin;  // empty: no page can have this address
};

// gtest prints a failing parameter with this; the address is printed because the name already
// shows in the test's own name.
void PrintTo(const OriginCase& c, std::ostream* out)
{
    *out << c.address;
}

class BrowserOriginOf : public ::testing::TestWithParam<OriginCase> {};

TEST_P(BrowserOriginOf, AnAddressIsWhatABrowserSends)
{
    EXPECT_EQ(BrowserOrigin(QString::fromUtf8(GetParam().address)).toStdString(), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BrowserOriginOf,
    ::testing::Values(
        OriginCase{"DefaultPort", "https://dflt.test:443", "https://dflt.test"},
        OriginCase{"PathAndOtherPort", "https://path.test:8443/app/index.html", "https://path.test:8443"},
        OriginCase{"Capitals", "HTTPS://UPPER.Test:8443", "https://upper.test:8443"},
        OriginCase{"InternationalHost",
                   "https://idn-b\xC3\xBC"
                   "cher.test",
                   "https://xn--idn-bcher-u9a.test"},
        OriginCase{"FullWidthLetters", "https://\xEF\xBC\xA6\xEF\xBC\xB5\xEF\xBC\xAC\xEF\xBC\xAC.test",
                   "https://full.test"},
        OriginCase{"PercentEncodedLetter", "https://pct%41.test", "https://pcta.test"},
        OriginCase{"PercentEncodedInternationalLetter", "https://b%C3%BCcher.test",
                   "https://xn--bcher-kva.test"},
        OriginCase{"EmptyLabel", "https://bad..test", "https://bad..test"},
        OriginCase{"LeadingHyphen", "https://-lead.test", "https://-lead.test"},
        OriginCase{"HyphensThirdAndFourth", "https://ab--cd.test", "https://ab--cd.test"},
        OriginCase{"Underscore", "https://under_score.test", "https://under_score.test"},
        OriginCase{"TrailingDot", "https://dot.test.", "https://dot.test."},
        OriginCase{"IPv6", "http://[0:0::1]:8080", "http://[::1]:8080"},
        // Browsers write an IPv4 part in hexadecimal, as any other part.
        OriginCase{"IPv6WithAnIPv4Part", "http://[::ffff:127.0.0.1]:8080", "http://[::ffff:7f00:1]:8080"},
        OriginCase{"IPv6CompatibleIPv4Part", "http://[::1.2.3.4]", "http://[::102:304]"},
        OriginCase{"IPv6InCapitalsWithZeros", "http://[FE80:0000:0:0:0:0:0:ABCD]", "http://[fe80::abcd]"},
        OriginCase{"IPv6LongestRunOfZeros", "http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]"},
        OriginCase{"IPv6FirstOfEqualRuns", "http://[1:0:0:2:0:0:3:4]", "http://[1::2:0:0:3:4]"},
        OriginCase{"IPv6OneZeroGroup", "http://[1:0:2:3:4:5:6:7]", "http://[1:0:2:3:4:5:6:7]"},
        OriginCase{"IPv6ZerosAtTheEnd", "http://[1:2:3:4:5:6:0:0]", "http://[1:2:3:4:5:6::]"},
        OriginCase{"IPv6AllZeros", "http://[::]:8080", "http://[::]:8080"},
        OriginCase{"IPv6WithAZone", "http://[fe80::1%25eth0]", ""},
        OriginCase{"IPv6TooManyGroups", "http://[1:2:3:4:5:6:7:8:9]", ""},
        OriginCase{"IPv4WithZeros", "http://127.000.000.001:3000", "http://127.0.0.1:3000"},
        OriginCase{"IPv4InHexadecimalShortened", "http://0x7f.1:3001", "http://127.0.0.1:3001"},
        OriginCase{"PortWithZeros", "https://zero.test:08443", "https://zero.test:8443"},
        OriginCase{"EmptyPort", "https://a.test:", "https://a.test"},
        OriginCase{"PercentEncodedSlash", "https://a%2Fb.test", ""},
        OriginCase{"PercentEncodedNul", "https://a%00b.test", ""},
        OriginCase{"PercentEncodedPercent", "https://a%25b.test", ""},
        OriginCase{"PercentEncodedNoUtf8", "https://%FF.test", ""},
        OriginCase{"Blank", "https://a b.test", ""},
        OriginCase{"PunycodeThatDecodesToNothing", "https://xn--zz.test", ""},
        OriginCase{"JoinerOutOfPlace",
                   "https://a\xE2\x80\x8D"
                   "b.test",
                   ""},
        OriginCase{"IPv4WithATrailingDot", "https://1.2.3.4.", "https://1.2.3.4"},
        OriginCase{"IPv4AsOneNumber", "https://0x7f000001", "https://127.0.0.1"},
        OriginCase{"NumberThatIsNoAddress", "https://256.1.1.1", ""},
        OriginCase{"NumberBeyondAnAddress", "https://4294967296", ""},
        OriginCase{"DigitsThatAreNoNumber", "https://a.09", ""},
        OriginCase{"PortTooHigh", "https://a.test:65536", ""}, OriginCase{"NoScheme", "tws.bare.test", ""},
        OriginCase{"OtherScheme", "ws://ws.test", ""}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

// Same case type, run through ExtensionOrigin instead of BrowserOrigin.
class ExtensionOriginOf : public ::testing::TestWithParam<OriginCase> {};

// An extension's page sends its own scheme and id; the id is compared without regard to case.
TEST_P(ExtensionOriginOf, AnAddressIsWhatItsBrowserSends)
{
    EXPECT_EQ(ExtensionOrigin(QString::fromUtf8(GetParam().address)).toStdString(), GetParam().origin);
}

// Only the chrome-extension and moz-extension schemes give an origin. A missing id, a port,
// another browser's extension scheme or an https page all give "", so web addresses are left to
// BrowserOrigin.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ExtensionOriginOf,
    ::testing::Values(OriginCase{"Chromium", "chrome-extension://abcdefghijklmnopabcdefghijklmnop",
                                 "chrome-extension://abcdefghijklmnopabcdefghijklmnop"},
                      OriginCase{"ChromiumPageInCapitals",
                                 "CHROME-EXTENSION://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP/popup.html",
                                 "chrome-extension://ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"},
                      OriginCase{"Firefox", "moz-extension://1f5a1d6f-8c6f-4b0c-9f1b-1b2b3c4d5e6f/",
                                 "moz-extension://1f5a1d6f-8c6f-4b0c-9f1b-1b2b3c4d5e6f"},
                      OriginCase{"NoId", "chrome-extension://", ""},
                      OriginCase{"Port", "chrome-extension://abcdefghijklmnopabcdefghijklmnop:80", ""},
                      OriginCase{"OtherBrowsersScheme", "safari-web-extension://abc", ""},
                      OriginCase{"WebPage", "https://tws.example", ""}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

}  // namespace
