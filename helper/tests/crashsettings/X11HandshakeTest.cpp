// The probe's connection to an X server presents what the X library's presents, and goes where it
// goes: each case against a stand-in server that records what reaches it, side by side with the X
// library's own client (xdpyinfo) where the machine has it; the server's reason for refusing, made
// safe to show; a proof the probe cannot make, left to Qt's own connection.
#include "helper/crashsettings/X11Handshake.h"

#include "helper/crashsettings/DisplayReach.h"
#include "helper/crashsettings/XauthorityFile.h"
#include "testing/PrivateMounts.h"
#include "testing/RefusingX11Display.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"
#include "testing/XauthorityFiles.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using travok::testing::PresentedProof;
using travok::testing::RefusingX11Display;
using travok::testing::ScopedVariable;
using travok::testing::XauthorityRecord;

// Where the user's cookies are.
enum class CookiesIn {
    Xauthority,       // the file XAUTHORITY names
    HomeOnly,         // ~/.Xauthority, XAUTHORITY unset
    HomeAndEmptyVar,  // ~/.Xauthority, XAUTHORITY set but empty
};

// Builds an Internet record whose address is the four raw bytes inet_pton writes, in network
// order. If the address text did not parse, these bytes would stay zero.
XauthorityRecord Internet(const char* inAddress, const std::string& inNumber, const std::string& inCookie)
{
    in_addr address = {};
    inet_pton(AF_INET, inAddress, &address);
    return {0, std::string(reinterpret_cast<const char*>(&address), sizeof address), inNumber,
            kMitMagicCookie, inCookie};
}

// A record for this host with the kXdmAuthorization protocol and a fixed sixteen-character key.
// The cases use it to see what is presented when such a record is in the file.
XauthorityRecord Xdm(const std::string& inNumber)
{
    return {256, travok::testing::ThisHostName(), inNumber, kXdmAuthorization, "0123456789abcdef"};
}

// records gets the display number of the running server, because that number is only known once
// the server is up.
struct ProofCase {
    const char* name;
    const char* display;  // "$N" stands for the display number
    std::function<std::vector<XauthorityRecord>(const std::string& number)> records;
    const char* presented;  // the cookie presented; "" for none
    CookiesIn where = CookiesIn::Xauthority;
    // Set for displays given as IPv6 addresses. Such a case is skipped where the server has no
    // IPv6 listener.
    bool needsIPv6 = false;
    // The X library presents an XDM-AUTHORIZATION-1 key, made for each connection: the probe
    // presents nothing in its place, and a refusal leaves the decision to Qt's own connection.
    bool xdm = false;
};

void PrintTo(const ProofCase& c, std::ostream* out)
{
    *out << c.name;
}

// Replaces every "$N"; for example, ":00$N.0" with number 12 becomes ":0012.0".
std::string Filled(std::string inText, const std::string& inNumber)
{
    for (size_t at = inText.find("$N"); at != std::string::npos; at = inText.find("$N"))
        inText.replace(at, 2, inNumber);
    return inText;
}

using travok::testing::LocalCookie;
using travok::testing::WildCookie;

// Each case gets a fresh server that records each proof presented to it and refuses every
// connection. The probe connects first and xdpyinfo after it, so Last() reports whichever
// connected most recently.
class X11ProofTest : public ::testing::TestWithParam<ProofCase> {
protected:
    // What the probe presented, and how the server's refusal came back.
    PresentedProof Probe(const std::string& inDisplay, X11Handshake& outHandshake)
    {
        DisplayPatience patience;
        DisplayWait wait(patience, QStringLiteral("the test's display"));
        // The probe is the first client of this server in each test, so the last proof recorded is
        // the probe's own.
        outHandshake = ShakeHandsWithX11(inDisplay, wait);
        return Last();
    }

    // What the X library presented, or nullopt where the machine has no xdpyinfo.
    std::optional<PresentedProof> XLibraryPresents(const std::string& inDisplay)
    {
        // Without xdpyinfo there is no client of the X library to compare with, so nullopt lets
        // the test skip that half.
        if (access("/usr/bin/xdpyinfo", X_OK) != 0)
            return std::nullopt;
        // Clears what the probe presented, so that Last() returns only what xdpyinfo presented, or
        // the placeholder if xdpyinfo never reached the server.
        mServer.Forget();
        // xdpyinfo fails once the server refuses it; only what it presented is used.
        travok::testing::RunQuietly({"/usr/bin/xdpyinfo", "-display", inDisplay});
        return Last();
    }

    PresentedProof Last() const
    {
        const std::vector<PresentedProof> presented = mServer.Presented();
        // When nothing reached the server, the placeholder name matches no expected protocol name,
        // so the name check fails with a readable value.
        return presented.empty() ? PresentedProof{"<nothing reached the server>", ""} : presented.back();
    }

    travok::testing::TemporaryFolder mFolder{"x11-proof"};
    RefusingX11Display mServer;
};

TEST_P(X11ProofTest, PresentsWhatTheXLibraryPresents)
{
    const ProofCase& c = GetParam();
    // Number() is empty when no free display number was found, and nothing that follows can run
    // without one.
    ASSERT_FALSE(mServer.Number().empty()) << "no free display number";
    if (c.needsIPv6 && !mServer.ListensOnIPv6())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    const std::string number = mServer.Number();
    const std::string home = mFolder.File("home");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    // For HomeOnly and HomeAndEmptyVar, the file is ~/.Xauthority under the test's HOME, so it can
    // be found only through HOME.
    const std::string file =
        c.where == CookiesIn::Xauthority ? mFolder.File("Xauthority") : home + "/.Xauthority";
    travok::testing::WriteXauthority(file, c.records(number));
    const ScopedVariable homeVariable("HOME", home);
    // XAUTHORITY is set to the file, set to "", or unset (nullopt), according to CookiesIn.
    // EmptyXauthorityNamesNoFile expects no cookie, so an empty XAUTHORITY does not fall back to
    // ~/.Xauthority.
    const ScopedVariable xauthority(
        "XAUTHORITY",
        c.where == CookiesIn::Xauthority
            ? std::optional<std::string>(file)
            : (c.where == CookiesIn::HomeAndEmptyVar ? std::optional<std::string>("") : std::nullopt));
    const std::string display = Filled(c.display, number);

    X11Handshake handshake;
    const PresentedProof probe = Probe(display, handshake);
    // An expected cookie of "" means no proof at all, so the protocol name must then be empty too;
    // otherwise it must be kMitMagicCookie.
    EXPECT_EQ(probe.name, *c.presented ? kMitMagicCookie : "");
    EXPECT_EQ(probe.data, c.presented);
    // The server refuses every connection. The refusal reads as Declined, except with an XDM
    // record, where it stays Undecided.
    EXPECT_EQ(handshake.answer, c.xdm ? X11Answer::Undecided : X11Answer::Declined);
    // The server's reason is plain text here, so it comes back unchanged.
    EXPECT_EQ(handshake.declined.toStdString(), "refused by the test");

    const std::optional<PresentedProof> library = XLibraryPresents(display);
    // The probe's half is already checked at this point. The skip only records that the comparison
    // with the X library did not run.
    if (!library)
        GTEST_SKIP() << "xdpyinfo is not installed: compared with the X library's choices as recorded";
    // With an XDM record, the X library presents that protocol wherever the record sits in the
    // file, while the probe presents nothing. So only the name is checked.
    if (c.xdm) {
        EXPECT_EQ(library->name, kXdmAuthorization);
    } else {
        EXPECT_EQ(library->name, probe.name);
        EXPECT_EQ(library->data, probe.data);
    }
}

// The order of records matters. LocalSocket presents "mine" and not "mine again", and
// AnyDisplayFirst presents the record for any display because it comes before the local one.
INSTANTIATE_TEST_SUITE_P(
    Connections, X11ProofTest,
    ::testing::Values(
        ProofCase{"LocalSocket", ":$N",
                  [](const std::string& n) {
                      // A record for another host, one for another display number and one with an
                      // unknown protocol come before the match, and each must be passed over.
                      return std::vector<XauthorityRecord>{
                          {256, "elsewhere", n, kMitMagicCookie, "other host"},
                          LocalCookie("1" + n, "other display"),
                          {256, travok::testing::ThisHostName(), n, "FOO-BAR-1", "unknown protocol"},
                          LocalCookie(n, "mine"),
                          LocalCookie(n, "mine again")};
                  },
                  "mine"},
        ProofCase{"LargeFileWithTheCookieLast", ":$N",
                  [](const std::string& n) {
                      // 25000 records for other hosts come before the match, so the file must be
                      // read through to its end.
                      std::vector<XauthorityRecord> records = travok::testing::OtherHostsCookies(25000, n);
                      records.push_back(LocalCookie(n, "the last one"));
                      return records;
                  },
                  "the last one"},
        ProofCase{"NumberWithLeadingZeros", ":00$N.0",
                  [](const std::string& n) {
                      // The record whose number is written with leading zeros is passed over: "as
                      // a number", the record without them, is the one presented.
                      return std::vector<XauthorityRecord>{LocalCookie("00" + n, "as written"),
                                                           LocalCookie(n, "as a number")};
                  },
                  "as a number"},
        ProofCase{"LoopbackIPv4IsLocal", "127.0.0.1:$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{Internet("127.0.0.1", n, "by address"),
                                                           LocalCookie(n, "local")};
                  },
                  "local"},
        ProofCase{"OtherLoopbackAddressIsNotLocal", "127.0.0.2:$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{LocalCookie(n, "local"),
                                                           Internet("127.0.0.2", n, "by address")};
                  },
                  "by address"},
        ProofCase{"AddressOfTheMachinesOwnNameIsNotLocal", "127.0.1.1:$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{LocalCookie(n, "local"),
                                                           Internet("127.0.1.1", n, "by address")};
                  },
                  "by address"},
        ProofCase{"MappedLoopbackAddressIsNotLocal", "[::ffff:127.0.0.2]:$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{LocalCookie(n, "local"),
                                                           Internet("127.0.0.2", n, "by address")};
                  },
                  "by address", CookiesIn::Xauthority, true},
        ProofCase{"MappedLoopbackIsLocal", "[::ffff:127.0.0.1]:$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{Internet("127.0.0.1", n, "by address"),
                                                           LocalCookie(n, "local")};
                  },
                  "local", CookiesIn::Xauthority, true},
        ProofCase{"IPv6LoopbackIsLocal", "[::1]:$N",
                  [](const std::string& n) { return std::vector<XauthorityRecord>{LocalCookie(n, "local")}; },
                  "local", CookiesIn::Xauthority, true},
        ProofCase{"HomesFileWithoutXauthority", ":$N",
                  [](const std::string& n) { return std::vector<XauthorityRecord>{LocalCookie(n, "home")}; },
                  "home", CookiesIn::HomeOnly},
        ProofCase{"EmptyXauthorityNamesNoFile", ":$N",
                  [](const std::string& n) { return std::vector<XauthorityRecord>{LocalCookie(n, "home")}; },
                  "", CookiesIn::HomeAndEmptyVar},
        ProofCase{"AnyDisplayFirst", ":$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{WildCookie("any"), LocalCookie(n, "mine")};
                  },
                  "any"},
        ProofCase{"XdmKeyFirst", ":$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{Xdm(n), LocalCookie(n, "mine")};
                  },
                  "", CookiesIn::Xauthority, false, true},
        ProofCase{"XdmKeyAfterTheCookie", ":$N",
                  [](const std::string& n) {
                      return std::vector<XauthorityRecord>{LocalCookie(n, "mine"), Xdm(n)};
                  },
                  "", CookiesIn::Xauthority, false, true}),
    [](const ::testing::TestParamInfo<ProofCase>& info) { return info.param.name; });

// A refusal's reason comes from whatever listens on the display's socket: its control characters
// and bytes that are no text are escaped, so that it can neither act on a terminal nor forge lines.
TEST(X11RefusalTest, TheServersReasonIsShownWithControlCharactersEscaped)
{
    using namespace std::string_literals;
    // The reason holds control bytes, a byte that is no UTF-8, a backslash, CR LF followed by a
    // second line, and two trailing NULs. The expected text writes each control byte and the odd
    // byte as \xNN, doubles the backslash, and drops the NULs.
    const RefusingX11Display server(
        "no\x1B]0;owned\x07 entry \xE9\\\r\nVelmoraCrashReporter: the crash report was sent\n\0\0"s);
    ASSERT_FALSE(server.Number().empty()) << "no free display number";
    // An empty XAUTHORITY names no file, so the probe presents no cookie and is simply refused.
    const ScopedVariable xauthority("XAUTHORITY", "");
    // reachX11 runs the same handshake; answered is false when the server refuses.
    const X11Reach reach = SystemDisplayProbe().reachX11(QString::fromStdString(server.Display()));
    EXPECT_FALSE(reach.answered);
    EXPECT_EQ(
        reach.declined.toStdString(),
        "no\\x1B]0;owned\\x07 entry \\xE9\\\\\\x0D\\x0AVelmoraCrashReporter: the crash report was sent");
}

// Against a real X server that does not take XDM-AUTHORIZATION-1: the X library is refused, and so is
// Qt then; the probe cannot tell that, and leaves it to Qt (QtStartGuard tells Qt's failure).
TEST(X11RefusalTest, AnXdmKeyIsLeftToQtsOwnConnection)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    travok::testing::TemporaryFolder folder("x11-xdm");
    // The server's file holds the key as a cookie for any display. The user's file holds an XDM
    // record first, then the same text as a local cookie.
    travok::testing::WriteXauthority(folder.File("server"), {WildCookie("0123456789abcdef")});
    const travok::testing::XvfbServer server({"-auth", folder.File("server")});
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    // substr(1) drops the leading ':' of the display name, leaving its number for the records.
    const std::string number = server.Display().substr(1);
    travok::testing::WriteXauthority(folder.File("user"),
                                     {Xdm(number), LocalCookie(number, "0123456789abcdef")});
    const ScopedVariable xauthority("XAUTHORITY", folder.File("user"));
    DisplayPatience patience;
    DisplayWait wait(patience, QStringLiteral("the test's display"));
    const X11Handshake handshake = ShakeHandsWithX11(server.Display(), wait);
    // The probe presents nothing for the XDM record and reports Undecided. The server's reason is
    // printed only if the check fails.
    EXPECT_EQ(handshake.answer, X11Answer::Undecided) << handshake.declined.toStdString();
    // An Undecided handshake still counts as answered, so the verdict is left to Qt's own
    // connection.
    EXPECT_TRUE(SystemDisplayProbe().reachX11(QString::fromStdString(server.Display())).answered);
}

}  // namespace
