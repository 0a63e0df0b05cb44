#pragma once

#include <QString>

// The helper shows file dialogs and questions, so Qt needs a display to start; without one it would
// end in an abort. Empty when the environment names a display for the platform Qt will use, or a
// platform that needs none (QT_QPA_PLATFORM, e.g. offscreen); otherwise what to tell the user.
// The arguments are the values of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (empty when unset).
QString MissingDisplayMessage(const QString& platforms, const QString& display,
                              const QString& waylandDisplay);
