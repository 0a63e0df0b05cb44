#pragma once

#include "foundation/core/GBuffer.h"

// The identifier of the bundle that holds the library's resources; empty means the program's own.
void PMacSetBundleIdentifier(const GBuffer& inIdentifier);
void PMacGetBundleIdentifier(GBuffer& outIdentifier);
