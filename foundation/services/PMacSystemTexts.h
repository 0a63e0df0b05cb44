#pragma once

#include "foundation/core/GTable.h"

class GString;

// Texts about the machine and the user.
void PMacGetProcessorBrand(GString& outBrand);
bool PMacGetHostName(GString& outName);
// The real user's login name; false when the system has no entry for the user.
bool PMacGetUserName(GString& outName);
bool PMacGetUserFullName(GString& outName);
// Each hardware address as "00:1b:63:84:45:e6N"; true when there is one.
bool PMacGetMACAddresses(GTable<GString>& outAddresses);
