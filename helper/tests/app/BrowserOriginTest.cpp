// Addresses brought to the origin a browser sends for a page there, as a browser reads the address.

#include "helper/app/BrowserOrigin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct OriginCase {
    const char* name;
    const char* address;
    const char* origin;  // empty: no page can have this address
};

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

}  // namespace
