#pragma once

#include <QString>

// Opens a local file in the desktop's default application for its type (xdg-open, started as a
// detached program: it inherits none of the helper's sockets or files). False when no display is
// set (DISPLAY, WAYLAND_DISPLAY) or xdg-open could not be started.
bool OpenInDefaultApplication(const QString& file);
