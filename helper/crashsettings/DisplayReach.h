#pragma once

// Whether a window shown now could be seen, decided before Qt starts and the same way in both
// programs: Qt takes the platforms of QT_QPA_PLATFORM in turn (X11 or Wayland by the session when
// none is named) and aborts when none of them starts, which in the helper would look like a crash.

#include "helper/crashsettings/DisplayPatience.h"

#include <QString>

#include <functional>
#include <utility>

// What Qt reads from the environment to find its display.
struct DisplayEnvironment {
    QString platforms;       // QT_QPA_PLATFORM: platforms separated by ';', each with ":options"
    QString x11Display;      // DISPLAY
    QString waylandDisplay;  // WAYLAND_DISPLAY: a socket's name in runtimeFolder, or its path
    QString runtimeFolder;   // XDG_RUNTIME_DIR
};

DisplayEnvironment ReadDisplayEnvironment();

enum class DisplayKind {
    Seen,         // a platform that shows windows on a display that answered, or on a screen device
    Unseen,       // a platform that starts, but on no screen that somebody is known to see
    Missing,      // no display is named for the platforms
    Unreachable,  // a display or screen device is named, but it did not answer or open
};

struct DisplayFinding {
    DisplayKind kind;
    QString platform;  // the platform's name Qt can start on (Seen, Unseen); empty otherwise
    QString reason;    // unless Seen, why nobody would see a window: "DISPLAY is not set", ...
    // The platform's entry of QT_QPA_PLATFORM as the user gave it, options included
    // ("vnc:port=5901"); the platform's name alone when none was named.
    QString platformEntry;
};

// How trying an X11 display went: whether it answered, and when its server does not let this client in
// (no cookie, a wrong one), the server's own reason.
struct X11Reach {
    X11Reach(bool inAnswered = false, QString inDeclined = QString())
        : answered(inAnswered), declined(std::move(inDeclined))
    {}
    explicit operator bool() const { return answered; }

    bool answered;
    QString declined;  // empty unless the server declined
};

// Looks for what Qt needs: a platform's plug-in, a display that answers when connected to, a
// screen device that opens.
struct DisplayProbe {
    std::function<bool(const QString& platform)> hasPlugin;
    std::function<X11Reach(const QString& x11Display)> reachX11;
    std::function<bool(const QString& socketPath)> reachWayland;
    std::function<bool(const QString& devicePath)> opensScreenDevice;
};

// Looks for real: the plug-ins in the folders Qt searches (by the names in their metadata); the X
// server by the start of a connection and a round trip (X11Handshake.h, with the cookie the X library
// presents; where that is a proof the probe cannot make, Qt's own connection decides) and
// the Wayland compositor by a round trip on its socket, each waited for as patience says once it took
// the connection (a display that never answers, a stopped X server, a hung compositor, a silent
// listener, would hold Qt for ever); a screen device that opens for reading and writing and is a DRM
// card or a frame buffer. Nothing is left running when a probe returns.
DisplayProbe SystemDisplayProbe(const DisplayPatience& patience = DisplayPatience());

// Platforms that start without any display and show nothing: nobody could answer a window there.
bool ShowsNothing(const QString& platformName);

// Whether somebody is known to see a window on the platform (by its name, without options): X11,
// Wayland and the platforms that draw on a screen device. Not those that show nothing, not vnc (its
// screen goes to whoever connects) and not a platform not known here. Both programs ask nobody
// anything on the others.
bool ShowsToAKnownUser(const QString& platformName);

// The first platform of the environment that Qt could start on: one whose plug-in is there and, for
// X11 and Wayland, whose display answered the probe; for the platforms that draw on a screen device
// (eglfs, minimalegl: a DRM card or the frame buffer; linuxfb: its "fb=" option's device or the
// frame buffer), whose device opened. A platform that shows nothing (offscreen, minimal), that
// serves its screen to whoever connects (vnc) or that is not known here counts as unseen.
DisplayFinding FindDisplay(const DisplayEnvironment& environment, const DisplayProbe& probe);
