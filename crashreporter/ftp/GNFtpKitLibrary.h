#pragma once

#include "foundation/core/GPathName.h"
#include "platform/ipworks/IPWorks.h"

#include <string>

// The networking kit's library, which the FTP library opens at run time (the program is not linked
// against it) and reaches through the FTP component's entry points. The program defines those
// entry points under the kit's own names (IPWorks_FTP_Create, ...) as forwarders to the addresses
// found in the library, so the kit's FTP class calls them as if the kit were linked.

// The kit library's file for a folder: an empty folder means the folder of the running program; a
// folder that names an existing file is taken as the library itself, whatever its name; otherwise
// the folder and "libipworks.so.20.0" ("libipworksssh.so.20.0" for inSsh), the Linux name of the
// kit's "libipworks.20.0.dylib".
GPathName GNFtpGetKitLibraryPath(const GPathName& inFolder, bool inSsh);

// Opens the kit library for inFolder and resolves the entry points. A library that cannot be opened
// or lacks one of them throws GNErrorID::kCannotLoadIPWorksFramework and stays closed; its reason
// names the folder by inFolderName when one is given.
void GNFtpLoadKit(const GPathName& inFolder, const std::string& inFolderName = std::string());
// Closes the kit library if it is open; nothing may call an entry point afterwards.
void GNFtpUnloadKit();
// Fills the entry points from an open library (nothing for a null handle).
void GNFtpResolveKitEntryPoints(void* inHandle);

// The addresses the forwarders call.
struct GNFtpKitEntryPoints {
    void* (*create)(IPWorksEventCallback, void*);
    int (*destroy)(void*);
    int (*doMethod)(void*, int, int, void**, int*, int64_t*);
    int (*set)(void*, int, int, const void*, int);
    void* (*get)(void*, int, int, int*, int64_t*);
    const char* (*getLastError)(void*);
    int (*getLastErrorCode)(void*);
    int (*eventText)(void*, int, void*, int);
};
// Installs entry points directly, in place of a library (for tests with a recording kit).
void GNFtpSetKitEntryPoints(const GNFtpKitEntryPoints& inEntryPoints);
