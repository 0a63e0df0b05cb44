#pragma once

// The start of an X11 connection, spoken on a socket of our own: libxcb waits for the server without
// a time limit, and a thread left waiting inside it would run on in X libraries that the program's Qt
// uses meanwhile. The connection goes where the X library's goes and presents the user's
// MIT-MAGIC-COOKIE-1 that the X library presents (XauthorityFile.h); then one round trip
// (GetInputFocus) shows that the server answers requests too, as Qt's start needs.

#include "helper/crashsettings/DisplayPatience.h"

#include <QString>

#include <string>

enum class X11Answer {
    Answered,  // the server took the connection and answered a request
    Absent,    // nothing takes connections there: no socket, a refused connection, an unknown host
    Declined,  // the server answered, and does not let this client in
    Silent,    // the server took the connection and did not answer in time
    // The server did not let the probe in, but the X library presents a proof the probe cannot make
    // (XDM-AUTHORIZATION-1): only Qt's own connection can tell whether it gets in.
    Undecided,
};

struct X11Handshake {
    X11Answer answer = X11Answer::Absent;
    QString declined;  // the server's reason, when Declined or Undecided, control characters escaped
    int socket = -1;   // the connection, when Answered (the caller closes it)
};

// Connects to the display named as DISPLAY names it ("[protocol/][host]:number[.screen]"; the number
// in decimal, leading zeros let through) where the X library connects to it: a local socket (the
// abstract one first, then /tmp/.X11-unix/X<number>, and TCP on localhost after them) when there is
// no host, or "unix"; else TCP to the host's port 6000 + number.
X11Handshake ShakeHandsWithX11(const std::string& inDisplay, DisplayWait& ioWait);
