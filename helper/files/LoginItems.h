#pragma once

#include <QString>

// Login items are the session's autostart entries (freedesktop Desktop Application Autostart):
// desktop files in $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).

// The autostart folder of this user.
QString AutostartFolder();
// The Exec value that runs exactly this program: the path in double quotes, escaped for the Exec
// key and then for a string value.
QString DesktopExecValue(const QString& inProgramPath);
// The program an Exec value starts (its first argument, quotes and escapes undone); empty when the
// value is malformed.
QString DesktopExecProgram(const QString& inExecValue);
