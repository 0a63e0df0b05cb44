#include "foundation/core/PMacOSKind.h"

// The kind this build runs on: string files test it to pick their Linux sections.
PMacOSKind::Kind PMacGetOSKind()
{
    return PMacOSKind::kLinux;
}
