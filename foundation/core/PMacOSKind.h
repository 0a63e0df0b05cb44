#pragma once

#include "foundation/core/GTypes.h"

// The operating systems the library tells apart; string files name their sections after them.
struct PMacOSKind {
    enum Kind : int32 { kMacOS = 0, kLinux = 1, kWindows = 2 };
};

// The system this build runs on.
PMacOSKind::Kind PMacGetOSKind();
