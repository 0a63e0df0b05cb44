/*
 * Starts an Xvfb server that admits only clients presenting one fixed cookie, then writes the
 * user's Xauthority file and DISPLAY for the chosen CookieCase. The server's own authority file is
 * written while the server member is initialized, before the server starts. The client-side file
 * is built afterwards from the display number the server picked.
 */
#include "testing/XServerWithCookie.h"

#include "testing/PrivateMounts.h"
#include "testing/XauthorityFiles.h"

#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace travok::testing {

namespace {

// Two lowercase digits per byte, high half first: byte 0x3A gives "3a". Reading each byte as
// unsigned char keeps bytes above 0x7F from indexing the table with a negative value.
std::string Hex(const std::string& inBytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : inBytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// The server's own file, its cookie for every client, and the server's arguments.
std::vector<std::string> ServerArguments(const std::string& inFolder, CookieCase inCase)
{
    const std::string authority = inFolder + "/server-authority";
    WriteXauthority(authority, {WildCookie(XServerWithCookie::Cookie())});
    std::vector<std::string> arguments = {"-auth", authority};
    // Appended after XvfbServer's own "-nolisten tcp", only for the case whose DISPLAY names the
    // host.
    if (inCase == CookieCase::MachinesOwnName)
        arguments.insert(arguments.end(), {"-listen", "tcp"});
    return arguments;
}

}  // namespace

const std::string& XServerWithCookie::Cookie()
{
    static const std::string cookie = "0123456789abcdef";
    return cookie;
}

XServerWithCookie::XServerWithCookie(const std::string& inFolder, CookieCase inCase)
    : mServer(ServerArguments(inFolder, inCase)), mXauthority(inFolder + "/Xauthority")
{
    mServer.PresentCookie(Cookie());
    if (mServer.Display().empty())
        return;
    // Drops the colon: ":5" gives "5".
    const std::string number = mServer.Display().substr(1);
    if (inCase == CookieCase::LargeFile) {
        std::vector<XauthorityRecord> records = OtherHostsCookies(25000, number);
        records.push_back(LocalCookie(number, Cookie()));
        WriteXauthority(mXauthority, records);
        mDisplay = mServer.Display();
    } else if (inCase == CookieCase::LeadingZeros) {
        WriteXauthority(mXauthority, {LocalCookie(number, Cookie())});
        // With number "5", DISPLAY becomes ":005" while the record stays under "5".
        mDisplay = ":00" + number;
    } else if (access("/usr/bin/xauth", X_OK) == 0) {
        const std::string display = ThisHostName() + ":" + number;
        // DISPLAY stays empty when xauth returns nonzero, just as when xauth is missing.
        if (RunQuietly(
                {"/usr/bin/xauth", "-f", mXauthority, "add", display, "MIT-MAGIC-COOKIE-1", Hex(Cookie())})
            == 0)
            mDisplay = display;
    }
}

bool GiveTheHostNameItsDebianAddress(const std::string& inFolder, std::string& outDenied)
{
    const std::string hosts = inFolder + "/hosts";
    std::ofstream(hosts) << "127.0.0.1\tlocalhost\n127.0.1.1\t" << ThisHostName() << "\n";
    return MountStep(mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0,
                     "binding " + hosts + " over /etc/hosts", outDenied);
}

}  // namespace travok::testing
