// Where a redirect points, resolved as a browser resolves it and shown without what may be a secret.

#include "platform/ipworks/KitURL.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using IPWorksKit::ResolveURL;
using IPWorksKit::ShownURL;

struct LocationCase {
    const char* name;
    const char* location;
    const char* resolved;
    const char* shown;
};

void PrintTo(const LocationCase& c, std::ostream* out)
{
    *out << c.name;
}

const char* const kAnswering = "http://127.0.0.1:8080/api/v1/job/4711?lang=en";

class KitRedirectLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(KitRedirectLocation, IsResolvedAsABrowserDoesAndShownWithoutSecrets)
{
    const std::string resolved = ResolveURL(kAnswering, GetParam().location);
    EXPECT_EQ(resolved, GetParam().resolved);
    EXPECT_EQ(ShownURL(resolved), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, KitRedirectLocation,
    ::testing::Values(
        LocationCase{"OtherService", "https://tws.example.com/api/v1/job/4711",
                     "https://tws.example.com/api/v1/job/4711", "https://tws.example.com/api/v1/job/..."},
        LocationCase{"Root", "https://tws.example.com", "https://tws.example.com/",
                     "https://tws.example.com/"},
        LocationCase{"FolderWithItsSlash", "https://tws.example.com/tws/", "https://tws.example.com/tws/",
                     "https://tws.example.com/tws/"},
        LocationCase{"SessionInThePath", "https://tws.example.com/login;jsessionid=0F1E2D3C4B5A6978",
                     "https://tws.example.com/login;jsessionid=0F1E2D3C4B5A6978",
                     "https://tws.example.com/login"},
        LocationCase{"TokenAsASegment", "https://files.example.com/s/9f86d081884c7d659a2feaa0c55ad015/a.pdf",
                     "https://files.example.com/s/9f86d081884c7d659a2feaa0c55ad015/a.pdf",
                     "https://files.example.com/s/.../a.pdf"},
        LocationCase{"TokenAsTheFirstSegment", "https://files.example.com/9f86d081884c7d659a2feaa0c55ad015",
                     "https://files.example.com/9f86d081884c7d659a2feaa0c55ad015",
                     "https://files.example.com/..."},
        LocationCase{"CredentialsQueryAndFragment", "http://ann:secret@files.example.com/f.pdf?token=t1#top",
                     "http://ann:secret@files.example.com/f.pdf?token=t1#top",
                     "http://files.example.com/f.pdf?..."},
        LocationCase{"DefaultPortAndCapitals", "HTTPS://TWS.Example.COM:443/Api",
                     "https://TWS.Example.COM:443/Api", "https://tws.example.com/Api"},
        LocationCase{"OtherPort", "//other.example.com:8443/x", "http://other.example.com:8443/x",
                     "http://other.example.com:8443/x"},
        LocationCase{"InternationalHost",
                     "https://b\xC3\xBC"
                     "cher.example/api/v1/job/4711",
                     "https://b\xC3\xBC"
                     "cher.example/api/v1/job/4711",
                     "https://xn--bcher-kva.example/api/v1/job/..."},
        LocationCase{"InternationalHostPercentEncoded", "https://b%C3%BCcher.example/",
                     "https://b\xC3\xBC"
                     "cher.example/",
                     "https://xn--bcher-kva.example/"},
        LocationCase{"SpacesInside", "/new job/4711", "http://127.0.0.1:8080/new%20job/4711",
                     "http://127.0.0.1:8080/new%20job/..."},
        LocationCase{"TabsAndLineBreaksInside", "https://tws.exam\tple.com/ap\r\ni",
                     "https://tws.example.com/api", "https://tws.example.com/api"},
        LocationCase{"BlanksAndControlsAtTheEnds", " \x01https://tws.example.com/api\x1f ",
                     "https://tws.example.com/api", "https://tws.example.com/api"},
        LocationCase{"FragmentAlone", "#top", "http://127.0.0.1:8080/api/v1/job/4711?lang=en#top",
                     "http://127.0.0.1:8080/api/v1/job/...?..."},
        LocationCase{"QueryAlone", "?lang=fr", "http://127.0.0.1:8080/api/v1/job/4711?lang=fr",
                     "http://127.0.0.1:8080/api/v1/job/...?..."},
        LocationCase{"ShortTokenAsTheFirstSegment", "/a1b2c3d4e5f6a7b8/login",
                     "http://127.0.0.1:8080/a1b2c3d4e5f6a7b8/login", "http://127.0.0.1:8080/.../login"},
        LocationCase{"AtSignInASegment", "http://x.test/SECRET5@x", "http://x.test/SECRET5@x",
                     "http://x.test/..."},
        LocationCase{"KeyAndValueAsASegment", "https://files.example.com/token=abc/a.pdf",
                     "https://files.example.com/token=abc/a.pdf", "https://files.example.com/.../a.pdf"},
        LocationCase{"MailAddressAsASegment", "http://x.test/ann@example.org/inbox",
                     "http://x.test/ann@example.org/inbox", "http://x.test/.../inbox"},
        LocationCase{"HiddenSegmentsInARow", "https://files.example.com/s/f00d/4711/a.pdf",
                     "https://files.example.com/s/f00d/4711/a.pdf", "https://files.example.com/s/.../a.pdf"},
        LocationCase{"PercentEncodedDigits", "/%31%32%33/x", "http://127.0.0.1:8080/%31%32%33/x",
                     "http://127.0.0.1:8080/.../x"},
        LocationCase{"EscapedParameters", "/%3Bjsessionid=SECRET/y",
                     "http://127.0.0.1:8080/%3Bjsessionid=SECRET/y", "http://127.0.0.1:8080/.../y"},
        LocationCase{"ParametersOfALaterSegment", "/app/login;jsessionid=0F1E/next",
                     "http://127.0.0.1:8080/app/login;jsessionid=0F1E/next",
                     "http://127.0.0.1:8080/app/login/next"},
        LocationCase{"BackslashesOfAnAbsoluteLocation", "http:\\\\bs.test\\x", "http://bs.test/x",
                     "http://bs.test/x"},
        LocationCase{"BackslashesOfAPath", "\\other\\path", "http://127.0.0.1:8080/other/path",
                     "http://127.0.0.1:8080/other/path"},
        LocationCase{"BackslashInAQuery", "/x?a\\b", "http://127.0.0.1:8080/x?a%5Cb",
                     "http://127.0.0.1:8080/x?..."},
        // Where a browser goes for what follows the scheme's ":": under the answering URL's own scheme
        // without "//" a reference relative to it, else the host after any number of slashes.
        LocationCase{"SlashAfterTheSameScheme", "http:/host/x", "http://127.0.0.1:8080/host/x",
                     "http://127.0.0.1:8080/host/x"},
        LocationCase{"NoSlashAfterTheSameScheme", "http:host/x", "http://127.0.0.1:8080/api/v1/job/host/x",
                     "http://127.0.0.1:8080/api/v1/job/host/x"},
        LocationCase{"SlashAfterAnotherScheme", "https:/host/x", "https://host/x", "https://host/x"},
        LocationCase{"NoSlashAfterAnotherScheme", "HTTPS:host/x", "https://host/x", "https://host/x"},
        LocationCase{"ThreeSlashes", "http:///host/x", "http://host/x", "http://host/x"},
        // Every "@" but the last is the user information's.
        LocationCase{"AtSignsBeforeTheHost", "http://a@b@host.example/x", "http://a%40b@host.example/x",
                     "http://host.example/x"},
        LocationCase{"AtSignsWithoutAScheme", "//a@b@host.example/x", "http://a%40b@host.example/x",
                     "http://host.example/x"},
        // A host with no ASCII form takes a browser nowhere: no place is shown.
        LocationCase{"FullWidthSolidusInTheHost",
                     "http://a.example\xEF\xBC\x8F"
                     "b/x",
                     "", ""},
        LocationCase{"EscapedSlashInTheHost", "http://a.example%2Fb/x", "", ""},
        LocationCase{"HostInLatin1", "http://h\xE9.example/x.pdf", "", ""},
        LocationCase{"HostInUtf8", "http://h\xC3\xA9.example/x.pdf", "http://h\xC3\xA9.example/x.pdf",
                     "http://xn--h-bga.example/x.pdf"}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

TEST(KitRedirectLocation, NothingToResolveGivesNoAddress)
{
    EXPECT_EQ(ResolveURL(kAnswering, " \t "), ResolveURL(kAnswering, ""));
    EXPECT_EQ(ShownURL(""), "");
    EXPECT_EQ(ShownURL("not a url"), "");
}

}  // namespace
