#pragma once

#include "foundation/services/GSystemInfo.h"

// The system information of the running Linux machine, from /proc, uname and sysconf.
class PMacXSystemInfo : public GSystemInfo {
public:
    void AppendReport(GString& ioReport) override;
    void AppendSystemVersion(GString& ioReport) override;
    void Reserved() override {}
    GPathName FindExistingFile(const GPathName& inFolder, const GString& inName) override;
    GString GetApplicationVersion(const GPathName& inBundle) override;
    void GetPhysicalMemory(Memory& outMemory) override;
    int32 GetProcessorCount() override;
};
