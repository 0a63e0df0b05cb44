#pragma once

// A real X server that lets in only the clients presenting its cookie, with the user's Xauthority
// file written for one of the ways sessions name a display: what a client must read as the X library
// reads it to get in.

#include "testing/XvfbServer.h"

#include <string>

namespace travok::testing {

enum class CookieCase {
    LargeFile,        // the cookie last in a file of 1.5 MiB (25,000 other hosts' cookies first)
    LeadingZeros,     // DISPLAY ":00<number>", the cookie under the number in decimal
    MachinesOwnName,  // DISPLAY "<host name>:<number>" over TCP, the entry as xauth writes it
};

class XServerWithCookie {
public:
    // The cookie and files go into inFolder. MachinesOwnName needs a private mount namespace where the
    // machine's name is 127.0.1.1 (GiveTheHostNameItsDebianAddress), and its server listens on TCP
    // on every address: a network of the thread's own (EnterOwnNetwork) keeps it there. Display() is
    // empty when Xvfb (or xauth) is missing or did not start.
    XServerWithCookie(const std::string& inFolder, CookieCase inCase);

    // DISPLAY and XAUTHORITY as the case names them.
    const std::string& Display() const { return mDisplay; }
    const std::string& Xauthority() const { return mXauthority; }
    // The server's cookie.
    static const std::string& Cookie();
    // The server, whose own connections from the test present the cookie.
    const XvfbServer& Server() const { return mServer; }

private:
    XvfbServer mServer;
    std::string mDisplay;
    std::string mXauthority;
};

// A mount step for RunInPrivateMounts: /etc/hosts gives this machine's name 127.0.1.1, as Debian's
// own /etc/hosts does (the file goes into inFolder).
bool GiveTheHostNameItsDebianAddress(const std::string& inFolder, std::string& outDenied);

}  // namespace travok::testing
