#pragma once

#include <QString>

// Opens a local file in the desktop's default application for its type (xdg-open, started as a
// detached program: it inherits none of the helper's sockets or files). Answers why the file was
// not opened, or an empty text when it was: xdg-open ended well, or still runs after a short wait
// (it may be showing the file itself). Without a display (DISPLAY, WAYLAND_DISPLAY) nothing starts.
QString OpenInDefaultApplication(const QString& file);
