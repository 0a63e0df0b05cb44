#pragma once

#include "helper/crashsettings/DisplayReach.h"

#include <QString>

#include <string>
#include <vector>

// The helper shows file dialogs and questions, so Qt needs a platform to start on; without one it
// would end in an abort, and the crash handler would take that for a crash. Empty when Qt can
// start: on a display that answered, or on a platform that needs none (offscreen: then nobody sees
// a dialog); otherwise what to tell the user.
QString MissingDisplayMessage(const DisplayFinding& finding);

// The command line Qt gets: the program's own, and "-platform" with the entry of the platform found
// (as the user gave it, options included), so that Qt starts on the platform that answered and not
// on an earlier one of QT_QPA_PLATFORM, whose display may never answer. A command line that names a
// platform itself keeps it: that is Qt's own choice (QtStartGuard ends a start that fails there).
std::vector<std::string> QtCommandLine(const std::vector<std::string>& arguments,
                                       const QString& platformEntry);
