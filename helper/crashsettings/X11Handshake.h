#pragma once

// The start of an X11 connection, spoken on a socket of our own: libxcb waits for the server without
// a time limit, and a thread left waiting inside it would run on in X libraries that the program's Qt
// uses meanwhile. The connection setup carries the user's MIT-MAGIC-COOKIE-1 from the Xauthority
// file, as libxcb sends it; then one round trip (GetInputFocus) shows that the server answers requests
// too, as Qt's start needs.

#include "helper/crashsettings/DisplayPatience.h"

#include <QString>

#include <string>

enum class X11Answer {
    Answered,  // the server took the connection and answered a request
    Absent,    // nothing takes connections there: no socket, a refused connection, an unknown host
    Declined,  // the server answered, and does not let this client in
    Silent,    // the server took the connection and did not answer in time
};

struct X11Handshake {
    X11Answer answer = X11Answer::Absent;
    QString declined;  // the server's reason, when Declined
    int socket = -1;   // the connection, when Answered (the caller closes it)
};

// Connects to the display named as DISPLAY names it ("[protocol/][host]:number[.screen]"): a local
// socket (the abstract one first, then /tmp/.X11-unix/X<number>, and TCP on localhost after them)
// when there is no host or it is "unix", else TCP to the host's port 6000 + number.
X11Handshake ShakeHandsWithX11(const std::string& inDisplay, DisplayWait& ioWait);

// The MIT-MAGIC-COOKIE-1 of the Xauthority file ($XAUTHORITY, else ~/.Xauthority) for the family and
// address (libXau's: 256 with the host's name for local connections, 0 and the IPv4 bytes, 6 and the
// IPv6 bytes) and the display number; empty when there is none.
std::string FindX11Cookie(const std::string& inXauthorityFile, unsigned inFamily,
                          const std::string& inAddress, const std::string& inDisplayNumber);
