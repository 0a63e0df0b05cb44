#pragma once

#include "foundation/core/GPathName.h"

// Start and end of the network library as a whole, counted like the foundation library under
// it: only the first GNInitialize and the last GNTerminate do work. The first start starts the
// foundation library, installs the process-wide factory (GNFactory) and registers the library's
// texts; the last end deletes the factory and ends the foundation library. Both are called on
// the main thread.

// False, with the network library left stopped, when the foundation library did not start.
bool GNInitialize();
// An end without a start changes nothing.
void GNTerminate();
// The folder of the kit library, for factories built after the call.
void GNSetLibraryFolder(const GPathName& inFolder);

// How the network library starts and ends the foundation library (BasicFrameworkInit and
// BasicFrameworkExit unless replaced); tests replace them to see a failed start.
struct GNFoundationStart {
    bool (*start)();
    void (*end)();
};
void GNSetFoundationStart(const GNFoundationStart& inStart);
