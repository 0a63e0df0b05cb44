#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

// The running system and machine.

void PMacGetOSVersion(int32& outMajor, int32& outMinor, int32& outPatch);
// The library's code of a macOS release; 0 for any other system.
int32 PMacGetOSVersionCode();
void PMacSleepSeconds(int32 inSeconds);
void PMacSleepMilliseconds(int32 inMilliseconds);
// Processors online; 0 when unknown.
int32 PMacGetProcessorCount();
// The six bytes of each network interface's hardware address; true when there is one.
bool PMacGetMACAddressBytes(GTable<GBuffer>& outAddresses);
