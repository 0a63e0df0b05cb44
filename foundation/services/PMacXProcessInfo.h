#pragma once

#include "foundation/services/GProcessInfo.h"

// The process information of the running system, read from /proc.
class PMacXProcessInfo : public GProcessInfo {
public:
    void GetProcessIDsByName(const GString& inName, GTable<int32>& outIDs, bool inCurrentUserOnly) override;
    void GetProcessNames(GTable<GString>& outNames, bool inCurrentUserOnly) override;
    int32 GetProcessID() override;
    bool IsProcessRunning(int32 inPid) override;
    GTable<int32> GetChildProcessIDs(int32 inParentPid) override;
};
