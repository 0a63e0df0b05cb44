#pragma once

#include "foundation/core/GString.h"
#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"

// Lists the machine's processes and tells whether one runs. One object is installed
// process-wide by the platform start-up.
class GProcessInfo {
public:
    virtual ~GProcessInfo() = default;

    // The ids of the processes whose command name is the name (as far as the system keeps it).
    virtual void GetProcessIDsByName(const GString& inName, GTable<int32>& outIDs,
                                     bool inCurrentUserOnly) = 0;
    // One name per process: its executable's file name, else its command name.
    virtual void GetProcessNames(GTable<GString>& outNames, bool inCurrentUserOnly) = 0;
    virtual int32 GetProcessID() = 0;
    virtual bool IsProcessRunning(int32 inPid) = 0;
    // The current user's processes whose parent is the given process.
    virtual GTable<int32> GetChildProcessIDs(int32 inParentPid) = 0;

    static GProcessInfo* GetInstance();
    // Deletes the installed object and installs the given one (null allowed).
    static void SetInstance(GProcessInfo* inInfo);
};
