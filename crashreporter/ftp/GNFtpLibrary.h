#pragma once

#include "foundation/core/GPathName.h"

#include <string>

class GNFtpFactory;

// Start and end of the crash reporter's FTP library, counted: only the first GNFtpInitialize and the
// last GNFtpTerminate do work. The first start starts the network base (the foundation library
// once more, and the network message texts) and installs the factory of kit-backed connections,
// which opens the kit library on the first connection; the last end deletes the factory (closing
// the kit library) and ends the network base. Called on the main thread.

// The folder in which the kit library is looked for; set before GNFtpInitialize. inFolderName, when
// given, is how a failure to load the kit names the folder (UTF-8): a folder reached through a
// descriptor (/proc/self/fd/<n>) is named as the user knows it.
void GNFtpSetLibraryFolder(const GPathName& inFolder, const std::string& inFolderName = std::string());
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
