#pragma once

// Whether a window shown now could be seen, decided before Qt starts and the same way in both
// programs: Qt takes the platforms of QT_QPA_PLATFORM in turn (X11 or Wayland by the session when
// none is named) and aborts when none of them starts, which in the helper would look like a crash.

#include <QString>

#include <functional>

// What Qt reads from the environment to find its display.
struct DisplayEnvironment {
    QString platforms;       // QT_QPA_PLATFORM: platforms separated by ';', each with ":options"
    QString x11Display;      // DISPLAY
    QString waylandDisplay;  // WAYLAND_DISPLAY: a socket's name in runtimeFolder, or its path
    QString runtimeFolder;   // XDG_RUNTIME_DIR
};

DisplayEnvironment ReadDisplayEnvironment();

enum class DisplayKind {
    Seen,         // a platform that shows windows on a display that answered (or on a screen of its own)
    Unseen,       // a platform that starts but shows nothing (offscreen, minimal)
    Missing,      // no display is named for the platforms
    Unreachable,  // a display is named, but connecting to it failed
};

struct DisplayFinding {
    DisplayKind kind;
    QString platform;  // the platform Qt can start on (Seen, Unseen); empty otherwise
    QString reason;    // unless Seen, why nobody would see a window: "DISPLAY is not set", ...
};

// Looks for what Qt needs: a platform's plug-in, and a display that answers when connected to.
struct DisplayProbe {
    std::function<bool(const QString& platform)> hasPlugin;
    std::function<bool(const QString& x11Display)> reachX11;
    std::function<bool(const QString& socketPath)> reachWayland;
};

// Looks for real: the plug-ins in the folders Qt searches (by the names in their metadata), the X
// server through libxcb (Qt's own way, authorisation included), the Wayland compositor's socket.
DisplayProbe SystemDisplayProbe();

// Platforms that start without any display and show nothing: nobody could answer a window there.
bool ShowsNothing(const QString& platformName);

// The first platform of the environment that Qt could start on: one whose plug-in is there and, for
// X11 and Wayland, whose display answered the probe. Platforms with a screen of their own (eglfs,
// linuxfb, vnc, ...) count as seen once their plug-in is there.
DisplayFinding FindDisplay(const DisplayEnvironment& environment, const DisplayProbe& probe);
