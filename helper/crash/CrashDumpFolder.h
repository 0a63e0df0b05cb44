#pragma once

#include <QString>

// The folder crash dumps are written to: "VelmoraCrashReports" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), created with mode 0700 when missing; never the shared
// temporary folder. Empty when that path is not a real folder of the user's own that only the
// user can write to (a link, another owner, group or world write access).
QString PrepareCrashDumpFolder();
