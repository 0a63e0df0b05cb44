// The one rule both programs follow to decide whether a window could be seen: a table over the
// environment with a stand-in probe, and the real probe against a real X server (Xvfb), a display
// number nobody serves, X11 displays that never answer (a stopped Xvfb, a silent listener), Wayland
// sockets with and without a listener that answers, and files that are no screen devices.
#include "helper/crashsettings/DisplayReach.h"

#include "testing/FtpTestServer.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"
#include "testing/UnansweringX11Display.h"
#include "testing/UnservedX11Display.h"
#include "testing/XauthorityFiles.h"
#include "testing/XvfbServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One environment for FindDisplay with the finding it must give.
struct FindCase {
    const char* name;
    // Its four texts, in the cases below: the Qt platform list, DISPLAY, WAYLAND_DISPLAY and the
    // runtime folder.
    DisplayEnvironment environment;
    DisplayKind kind;
    const char* platform;
    // Matched with contains, so a case may give only the part of the reason that matters to it.
    const char* reasonPart;  // a part of the reason; "" for none
};

// Lets gtest show a case by its name.
void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.name;
}

// Knows a few plug-ins, answers for ":0" (":7" lets no client in) and two Wayland sockets only, and opens the
// second frame buffer alone.
DisplayProbe StandInProbe()
{
    // Only these ten names have a plug-in, compared without case, so "OffScreen" has one and
    // "ofscreen" or "kms" do not.
    return {[](const QString& platform) {
                return QStringList{"xcb",     "wayland", "wayland-egl", "offscreen", "minimal",
                                   "linuxfb", "eglfs",   "minimalegl",  "vnc",       "directfb"}
                    .contains(platform, Qt::CaseInsensitive);
            },
            [](const QString& display) -> X11Reach {
                // ":7" takes the connection and declines it with this reason.
                if (display == QLatin1String(":7"))
                    return {false, QStringLiteral("Invalid MIT-MAGIC-COOKIE-1 key")};
                // The bool becomes an X11Reach: only ":0" answers, and any other display, ":97"
                // for one, is unreached with no reason given.
                return display == QLatin1String(":0");
            },
            [](const QString& path) {
                // Only these two full paths answer, so "wayland-0" is reached only when joined to
                // kRuntime, and "wayland-9" never is.
                return QSet<QString>{"/run/user/1000/wayland-0", "/sockets/wayland-1"}.contains(path);
            },
            [](const QString& device) { return device == QLatin1String("/dev/fb1"); }};
}

class FindDisplayTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindDisplayTest, FindsThePlatformQtCanStartOnOrSaysWhyThereIsNone)
{
    // Each case runs FindDisplay once with StandInProbe's answers; kind and platform must match
    // exactly.
    const FindCase& c = GetParam();
    const DisplayFinding finding = FindDisplay(c.environment, StandInProbe());
    EXPECT_EQ(finding.kind, c.kind);
    EXPECT_EQ(finding.platform.toStdString(), c.platform);
    // An empty reasonPart means the finding must carry no reason at all.
    if (*c.reasonPart)
        EXPECT_TRUE(finding.reason.contains(QString::fromUtf8(c.reasonPart))) << finding.reason.toStdString();
    else
        EXPECT_TRUE(finding.reason.isEmpty()) << finding.reason.toStdString();
}

// The runtime folder StandInProbe's first Wayland path lies in.
const QString kRuntime = QStringLiteral("/run/user/1000");

// "DeadX11ButLiveWayland" is Seen on wayland although DISPLAY is unreachable.
// "XcbWithoutItsDisplay" is Missing even with a live Wayland socket, because a named platform
// needs its own display. In "UnreachableThenOffscreen" and "MinimalEglWithoutAScreenDeviceThenX11"
// the list moves on to the next entry. Control characters in DISPLAY, WAYLAND_DISPLAY or the
// platform appear in the reason as escaped bytes.
INSTANTIATE_TEST_SUITE_P(
    Environments, FindDisplayTest,
    ::testing::Values(
        FindCase{"NothingSet", {}, DisplayKind::Missing, "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        FindCase{"X11Session", {"", ":0", "", kRuntime}, DisplayKind::Seen, "xcb", ""},
        FindCase{"X11DisplayWithoutServer",
                 {"", ":97", "", kRuntime},
                 DisplayKind::Unreachable,
                 "",
                 "the X11 display \":97\" (DISPLAY) cannot be reached"},
        FindCase{"X11DisplayThatDeclines",
                 {"", ":7", "", kRuntime},
                 DisplayKind::Unreachable,
                 "",
                 "the X11 display \":7\" (DISPLAY) refuses the connection: Invalid MIT-MAGIC-COOKIE-1 key"},
        FindCase{"WaylandSession", {"", "", "wayland-0", kRuntime}, DisplayKind::Seen, "wayland", ""},
        FindCase{"WaylandSocketMissing",
                 {"", "", "wayland-9", kRuntime},
                 DisplayKind::Unreachable,
                 "",
                 "the Wayland display \"wayland-9\" (WAYLAND_DISPLAY) cannot be reached"},
        FindCase{"WaylandWithoutRuntimeFolder",
                 {"", "", "wayland-0", ""},
                 DisplayKind::Unreachable,
                 "",
                 "\"wayland-0\" (WAYLAND_DISPLAY) cannot be reached"},
        FindCase{"WaylandSocketByPath", {"", "", "/sockets/wayland-1", ""}, DisplayKind::Seen, "wayland", ""},
        FindCase{
            "DeadX11ButLiveWayland", {"", ":97", "wayland-0", kRuntime}, DisplayKind::Seen, "wayland", ""},
        FindCase{"Offscreen",
                 {"offscreen", ":0", "", kRuntime},
                 DisplayKind::Unseen,
                 "offscreen",
                 "the Qt platform \"offscreen\" shows nothing"},
        FindCase{"MinimalWithOptions",
                 {"minimal:enable_fonts", "", "", ""},
                 DisplayKind::Unseen,
                 "minimal",
                 "shows nothing"},
        FindCase{"OffscreenInCapitals",
                 {"OffScreen", "", "", ""},
                 DisplayKind::Unseen,
                 "OffScreen",
                 "shows nothing"},
        FindCase{"XcbWithoutItsDisplay",
                 {"xcb", "", "wayland-0", kRuntime},
                 DisplayKind::Missing,
                 "",
                 "the Qt platform \"xcb\" needs a display, but DISPLAY is not set"},
        FindCase{"XcbWithItsDisplayUnreachable",
                 {"xcb", ":97", "", kRuntime},
                 DisplayKind::Unreachable,
                 "",
                 "\":97\""},
        FindCase{"WaylandWithoutItsDisplay",
                 {"wayland-egl", ":0", "", kRuntime},
                 DisplayKind::Missing,
                 "",
                 "WAYLAND_DISPLAY is not set"},
        FindCase{
            "SecondPlatformHasItsDisplay", {"wayland;xcb", ":0", "", kRuntime}, DisplayKind::Seen, "xcb", ""},
        FindCase{"UnreachableThenOffscreen",
                 {"xcb;offscreen", ":97", "", kRuntime},
                 DisplayKind::Unseen,
                 "offscreen",
                 "shows nothing"},
        FindCase{
            "FrameBufferThatOpens", {"linuxfb:fb=/dev/fb1", "", "", ""}, DisplayKind::Seen, "linuxfb", ""},
        FindCase{"FrameBufferThatDoesNotOpen",
                 {"linuxfb", "", "", ""},
                 DisplayKind::Unreachable,
                 "",
                 "the Qt platform \"linuxfb\" draws on a screen device, and /dev/fb0 does not open as one"},
        FindCase{"EglWithoutAScreenDevice",
                 {"eglfs", ":0", "", kRuntime},
                 DisplayKind::Unreachable,
                 "",
                 "the Qt platform \"eglfs\" draws on a screen device, and neither /dev/dri/card0 nor "
                 "/dev/fb0 opens "
                 "as one"},
        FindCase{"MinimalEglWithoutAScreenDeviceThenX11",
                 {"minimalegl;xcb", ":0", "", kRuntime},
                 DisplayKind::Seen,
                 "xcb",
                 ""},
        FindCase{"VncWithAPort",
                 {"vnc:port=5901", ":0", "", kRuntime},
                 DisplayKind::Unseen,
                 "vnc",
                 "the Qt platform \"vnc\" shows its screen to whoever connects, not to a known user"},
        FindCase{"PlatformNotKnownHere",
                 {"directfb", ":0", "", kRuntime},
                 DisplayKind::Unseen,
                 "directfb",
                 "nobody is known to see the screen of the Qt platform \"directfb\""},
        FindCase{"PlatformWithoutPlugin",
                 {"ofscreen", ":0", "", kRuntime},
                 DisplayKind::Missing,
                 "",
                 "Qt has no plug-in for the platform \"ofscreen\""},
        FindCase{"PlatformNotKnownHereWithoutPlugin",
                 {"kms", "", "", ""},
                 DisplayKind::Missing,
                 "",
                 "Qt has no plug-in for the platform \"kms\""},
        // Control characters from the environment are shown escaped: an escape sequence or a
        // bidirectional override would act on the terminal or the log's reader.
        FindCase{"X11DisplayWithControlCharacters",
                 {"", ":97\u202e\x1b[2J", "", kRuntime},
                 DisplayKind::Unreachable,
                 "",
                 "the X11 display \":97\\xE2\\x80\\xAE\\x1B[2J\" (DISPLAY) cannot be reached"},
        FindCase{"WaylandDisplayWithControlCharacters",
                 {"", "", "wayland-\u202e\x1b[2J", kRuntime},
                 DisplayKind::Unreachable,
                 "",
                 "\"wayland-\\xE2\\x80\\xAE\\x1B[2J\" (WAYLAND_DISPLAY)"},
        FindCase{"PlatformWithControlCharacters",
                 {"xcb\u202e\x1b[2J", ":0", "", kRuntime},
                 DisplayKind::Missing,
                 "",
                 "Qt has no plug-in for the platform \"xcb\\xE2\\x80\\xAE\\x1B[2J\""},
        FindCase{"PlatformWithoutPluginThenOffscreen",
                 {"eglfs;offscreen", "", "", ""},
                 DisplayKind::Unseen,
                 "offscreen",
                 "shows nothing"}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// Qt gets the entry it starts on as the user gave it: its options are part of it.
TEST(FindDisplayEntryTest, KeepsThePlatformsEntryWhole)
{
    // The platform list given, and the entry FindDisplay must choose for Qt.
    const struct {
        const char* platforms;
        const char* entry;
    } cases[] = {{"vnc:port=5901:size=800x600", "vnc:port=5901:size=800x600"},
                 {"linuxfb:fb=/dev/fb1:nographicsmodeswitch", "linuxfb:fb=/dev/fb1:nographicsmodeswitch"},
                 {"wayland-egl:x;xcb:nograb", "xcb:nograb"},
                 {"", "xcb"}};
    // Options after ":" stay part of the entry; in a list the chosen entry is kept with its own
    // options; an empty list with DISPLAY ":0" gives "xcb".
    for (const auto& c : cases)
        EXPECT_EQ(FindDisplay({c.platforms, ":0", "", kRuntime}, StandInProbe()).platformEntry.toStdString(),
                  c.entry)
            << c.platforms;
}

TEST(ShowsNothingTest, OnlyThePlatformsWithoutAnyScreen)
{
    // Only "offscreen" and "minimal", in any case, show nothing; an empty name does not count.
    for (const char* name : {"offscreen", "minimal", "Minimal"})
        EXPECT_TRUE(ShowsNothing(name)) << name;
    for (const char* name : {"xcb", "wayland", "eglfs", "linuxfb", "vnc", ""})
        EXPECT_FALSE(ShowsNothing(name)) << name;
}

// Questions go only where a known user sees them: not to whoever connects to a vnc port.
TEST(ShowsToAKnownUserTest, OnlyTheDesktopsAndScreenDevices)
{
    // vnc, in either case, and unknown or empty names are not shown to a known user, so no
    // questions go there.
    for (const char* name : {"xcb", "wayland", "wayland-egl", "eglfs", "minimalegl", "linuxfb"})
        EXPECT_TRUE(ShowsToAKnownUser(name)) << name;
    for (const char* name : {"offscreen", "minimal", "vnc", "VNC", "foo", ""})
        EXPECT_FALSE(ShowsToAKnownUser(name)) << name;
}

TEST(SystemDisplayProbeTest, FindsThePluginsQtHasByTheirNames)
{
    // The probe of this machine: hasPlugin looks at the Qt plug-ins installed here, matching names
    // without case.
    const DisplayProbe probe = SystemDisplayProbe();
    for (const char* platform : {"xcb", "offscreen", "OffScreen", "minimal"})
        EXPECT_TRUE(probe.hasPlugin(platform)) << platform;
    for (const char* platform : {"ofscreen", "xcb2", ""})
        EXPECT_FALSE(probe.hasPlugin(platform)) << platform;
}

TEST(SystemDisplayProbeTest, ReachesARunningXServerAndNoDisplayNumberWithoutOne)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    const DisplayProbe probe = SystemDisplayProbe();
    // A display number with no server, so the probe must fail.
    const QString unserved = QString::fromStdString(travok::testing::UnservedX11Display());
    ASSERT_FALSE(unserved.isEmpty());
    EXPECT_FALSE(probe.reachX11(unserved)) << unserved.toStdString();

    // XvfbServer starts an X server; Display() is empty when it did not start.
    travok::testing::XvfbServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const QString display = QString::fromStdString(server.Display());
    EXPECT_TRUE(probe.reachX11(display)) << display.toStdString();
    // With the probe reaching the server, FindDisplay finds it Seen on xcb.
    const DisplayFinding finding = FindDisplay({"", display, "", ""}, probe);
    EXPECT_EQ(finding.kind, DisplayKind::Seen);
    EXPECT_EQ(finding.platform, "xcb");

    // Once the server is stopped, its display number should be unreached.
    server.Stop();
    // Tests side by side start X servers of their own, which may take the number at once.
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + display.mid(1)))
        GTEST_SKIP() << "another X server took " << display.toStdString();
    EXPECT_FALSE(probe.reachX11(display)) << "once the server has ended";
}

// A short patience, so that the tests of displays that never answer end soon; what the probe says
// while it waits lands in outNotes.
DisplayPatience BriefPatience(QStringList& outNotes,
                              std::chrono::milliseconds inAnswer = std::chrono::seconds(2))
{
    // answer bounds the wait for a display, noteAfter says when the wait is told, and each note is
    // appended to outNotes.
    DisplayPatience patience;
    patience.answer = inAnswer;
    patience.noteAfter = std::chrono::milliseconds(500);
    // outNotes is captured by reference, so it must outlive every use of the probe.
    patience.tellWaiting = [&outNotes](const QString& text) { outNotes << text; };
    return patience;
}

// A socket bound at path; listening or not.
int BindUnixSocket(const std::string& path, bool listening)
{
    // SOCK_CLOEXEC keeps the socket from passing into processes the tests start.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // At most size - 1 bytes are copied, and the zeroed address keeps the final zero; a longer
    // path is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A bind failure is recorded and the socket is still returned.
    EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    if (listening) {
        // A socket that is bound but not listening refuses connections; a listening one takes
        // them.
        EXPECT_EQ(::listen(socket, 1), 0);
    }
    return socket;
}

// A compositor stand-in: answers each connection's first 12 bytes (a round trip's request) with 12
// bytes of its own, until it is destroyed.
class AnsweringSocket {
public:
    // The socket is bound and listening before the thread starts, so a client can connect as soon
    // as the constructor returns.
    explicit AnsweringSocket(const std::string& path) : mSocket(BindUnixSocket(path, true))
    {
        // The loop serves clients one at a time until accept fails; the loop's step closes each
        // client.
        mServer = std::thread([this] {
            for (int client; (client = ::accept(mSocket, nullptr, nullptr)) >= 0; ::close(client)) {
                char request[12];
                // MSG_WAITALL waits for all 12 bytes; a shorter read gets no answer. MSG_NOSIGNAL
                // avoids SIGPIPE if the client has gone, and "(void)!" discards send's result.
                if (::recv(client, request, sizeof request, MSG_WAITALL) == ssize_t(sizeof request))
                    (void)!::send(client, request, sizeof request, MSG_NOSIGNAL);
            }
        });
    }
    // shutdown ends the accept loop so that join returns; the socket is closed only after join, so
    // the thread never uses a closed descriptor.
    ~AnsweringSocket()
    {
        ::shutdown(mSocket, SHUT_RDWR);
        mServer.join();
        ::close(mSocket);
    }

private:
    int mSocket;
    std::thread mServer;
};

TEST(SystemDisplayProbeTest, ReachesAWaylandSocketOnlyWhereSomethingAnswers)
{
    travok::testing::TemporaryFolder runtime("display-runtime");
    // wayland-0 answers, wayland-1 is bound but not listening, wayland-2 does not exist, and
    // wayland-3 listens but never answers.
    const AnsweringSocket live(runtime.File("wayland-0"));
    const int dead = BindUnixSocket(runtime.File("wayland-1"), false);
    const int silent = BindUnixSocket(runtime.File("wayland-3"), true);
    // The real sockets; Wayland's plug-in taken as there, which this machine need not have.
    QStringList notes;
    // The real probe with a 2-second wait limit; hasPlugin is replaced so FindDisplay always gets
    // as far as the socket.
    DisplayProbe probe = SystemDisplayProbe(BriefPatience(notes));
    probe.hasPlugin = [](const QString&) { return true; };
    const QString folder = QString::fromStdString(runtime.Path());
    EXPECT_TRUE(probe.reachWayland(folder + "/wayland-0"));
    EXPECT_FALSE(probe.reachWayland(folder + "/wayland-1"));
    EXPECT_FALSE(probe.reachWayland(folder + "/wayland-2"));
    // The silent listener takes the connection, and the probe gives up when its patience runs out.
    EXPECT_FALSE(probe.reachWayland(folder + "/wayland-3")) << "a listener that never answers";

    // FindDisplay joins the WAYLAND_DISPLAY name to the runtime folder, and each socket's kind
    // follows what reachWayland said.
    EXPECT_EQ(FindDisplay({"", "", "wayland-0", folder}, probe).kind, DisplayKind::Seen);
    EXPECT_EQ(FindDisplay({"", "", "wayland-1", folder}, probe).kind, DisplayKind::Unreachable);
    EXPECT_EQ(FindDisplay({"", "", "wayland-2", folder}, probe).kind, DisplayKind::Unreachable);
    EXPECT_EQ(FindDisplay({"", "", "wayland-3", folder}, probe).kind, DisplayKind::Unreachable);
    ::close(dead);
    ::close(silent);
}

// A display that takes the connection and never answers is no display: the probe gives up on it
// after its patience instead of waiting for ever (as Qt would), and says that it waits meanwhile.
TEST(SystemDisplayProbeTest, GivesUpOnAnX11DisplayThatNeverAnswers)
{
    // Notes from the waits are collected here and checked below.
    QStringList notes;
    const DisplayProbe probe = SystemDisplayProbe(BriefPatience(notes));
    // SilentX11Listener takes X11 connections and never answers them.
    const travok::testing::SilentX11Listener listener;
    ASSERT_FALSE(listener.Display().empty());
    const QString silent = QString::fromStdString(listener.Display());
    EXPECT_FALSE(probe.reachX11(silent)) << silent.toStdString();
    // Exactly one note, naming the display and the 2 seconds of BriefPatience.
    EXPECT_EQ(notes,
              QStringList(QStringLiteral("waiting for the X11 display \"%1\" (DISPLAY) to answer, up to 2 "
                                         "seconds")
                              .arg(silent)));
    // FindDisplay reports such a display as unreachable, with no decline reason.
    EXPECT_EQ(FindDisplay({"", silent, "", ""}, probe).reason.toStdString(),
              "the X11 display \"" + silent.toStdString() + "\" (DISPLAY) cannot be reached");

    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    // The stopped X server, which the opening comment names, must not be reached either.
    const travok::testing::StoppedXServer stopped;
    ASSERT_FALSE(stopped.Display().empty()) << "Xvfb did not start";
    EXPECT_FALSE(probe.reachX11(QString::fromStdString(stopped.Display()))) << stopped.Display();
}

// A server that answers the connection's start and nothing after it would hold Qt's start for ever:
// the probe's round trip finds that out.
TEST(SystemDisplayProbeTest, GivesUpOnAnX11DisplayThatAnswersOnlyTheConnectionsStart)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    QStringList notes;
    const DisplayProbe probe = SystemDisplayProbe(BriefPatience(notes));
    // The probe's round trip must fail on the first display and succeed on the second, so merely
    // answering the connection's start is not enough.
    const travok::testing::SetupOnlyX11Display setupOnly(0);
    ASSERT_FALSE(setupOnly.Display().empty()) << "Xvfb did not start";
    EXPECT_FALSE(probe.reachX11(QString::fromStdString(setupOnly.Display()))) << setupOnly.Display();
    const travok::testing::SetupOnlyX11Display whole(1);
    ASSERT_FALSE(whole.Display().empty()) << "Xvfb did not start";
    EXPECT_TRUE(probe.reachX11(QString::fromStdString(whole.Display()))) << whole.Display();
}

// A display that took the connection is waited for, and the wait is told once; one that takes no
// connection is judged at once, without a word.
TEST(SystemDisplayProbeTest, WaitsForADisplaySlowToAnswerAndJudgesARefusedOneAtOnce)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    QStringList notes;
    // A 10-second patience against a delay of 1500 ms: the display answers in time, after the 500
    // ms mark, so the wait is told once.
    const DisplayProbe probe = SystemDisplayProbe(BriefPatience(notes, std::chrono::seconds(10)));
    const travok::testing::SlowX11Display slow(std::chrono::milliseconds(1500), 1);
    ASSERT_FALSE(slow.Display().empty()) << "Xvfb did not start";
    EXPECT_TRUE(probe.reachX11(QString::fromStdString(slow.Display()))) << slow.Display();
    EXPECT_EQ(notes.size(), 1) << notes.join('\n').toStdString();

    notes.clear();
    // An X11 display number n over TCP uses port 6000 + n, so this display points at the closed
    // loopback port and is refused at once.
    const std::string refused =
        "127.0.0.1:" + std::to_string(int(travok::testing::ClosedLoopbackPort()) - 6000);
    EXPECT_FALSE(probe.reachX11(QString::fromStdString(refused))) << refused;
    // A display with no server at all is also judged without a note.
    EXPECT_FALSE(probe.reachX11(QString::fromStdString(travok::testing::UnservedX11Display())));
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
}

// The connection carries the user's cookie from the Xauthority file, as libxcb sends it: a server
// that asks for one lets the probe in with the right cookie only, and its reason for declining the
// others is kept.
TEST(SystemDisplayProbeTest, PresentsTheCookieOfTheXauthorityFile)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    travok::testing::TemporaryFolder folder("display-cookie");
    // The server's file and "right" hold this cookie, "wrong" holds another, and "missing" is
    // never written.
    const std::string cookie = "0123456789abcdef";
    using travok::testing::WildCookie;
    travok::testing::WriteXauthority(folder.File("server"), {WildCookie(cookie)});
    travok::testing::WriteXauthority(folder.File("right"), {WildCookie(cookie)});
    travok::testing::WriteXauthority(folder.File("wrong"), {WildCookie("fedcba9876543210")});
    const travok::testing::XvfbServer server({"-auth", folder.File("server")});
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const QString display = QString::fromStdString(server.Display());
    const DisplayProbe probe = SystemDisplayProbe();
    for (const auto& [file, declined] :
         {std::pair<std::string, std::string>("right", ""),
          {"wrong", "Invalid MIT-MAGIC-COOKIE-1 key"},
          {"missing", "Authorization required, but no authorization protocol specified"}}) {
        // XAUTHORITY points at this pass's file and goes back to its old value when the pass ends.
        const travok::testing::ScopedVariable xauthority("XAUTHORITY", folder.File(file));
        const X11Reach reach = probe.reachX11(display);
        // Only the right cookie is answered; the others keep the server's words for declining
        // them.
        EXPECT_EQ(reach.answered, declined.empty()) << file;
        EXPECT_EQ(reach.declined.toStdString(), declined) << file;
    }
}

TEST(SystemDisplayProbeTest, OpensOnlyScreenDevices)
{
    travok::testing::TemporaryFolder folder("display-devices");
    // An empty regular file named fb0; card0 is never created, and /dev/null is a device but no
    // screen.
    QFile file(QString::fromStdString(folder.File("fb0")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const DisplayProbe probe = SystemDisplayProbe();
    // None of the three opens as a screen device.
    for (const std::string& path : {std::string("/dev/null"), folder.File("fb0"), folder.File("card0")})
        EXPECT_FALSE(probe.opensScreenDevice(QString::fromStdString(path))) << path;
}

}  // namespace
