#pragma once

#include "helper/crashsettings/DisplayReach.h"

#include <QString>

// The helper shows file dialogs and questions, so Qt needs a platform to start on; without one it
// would end in an abort, and the crash handler would take that for a crash. Empty when Qt can
// start: on a display that answered, or on a platform that needs none (offscreen: then nobody sees
// a dialog); otherwise what to tell the user.
QString MissingDisplayMessage(const DisplayFinding& finding);
