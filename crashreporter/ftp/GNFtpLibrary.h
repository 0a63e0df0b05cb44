#pragma once

#include "foundation/core/GPathName.h"

class GNFtpFactory;

// Start and end of the crash reporter's FTP library, counted: only the first GNFtpInitialize and the
// last GNFtpTerminate do work. The first start starts the network base (the foundation library
// once more, and the network message texts) and installs the factory of kit-backed connections,
// which opens the kit library on the first connection; the last end deletes the factory (closing
// the kit library) and ends the network base. Called on the main thread.

// The folder in which the kit library is looked for; set before GNFtpInitialize.
void GNFtpSetLibraryFolder(const GPathName& inFolder);
// Always true.
bool GNFtpInitialize();
// An end without a start changes nothing.
void GNFtpTerminate();

// The network base under the FTP library, with a count of its own.
bool GNBaseInitialize();
void GNBaseTerminate();

// The installed factory, or null.
GNFtpFactory* GNFtpGetFactory();
// Installs inFactory (may be null) and deletes the one installed before.
void GNFtpSetFactory(GNFtpFactory* inFactory);
