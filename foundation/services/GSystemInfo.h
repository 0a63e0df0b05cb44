#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GString.h"
#include "foundation/core/GTypes.h"

// Describes the machine for reports. One object is installed process-wide by the
// platform start-up.
class GSystemInfo {
public:
    // Only the second field is written: the physical memory in MiB.
    struct Memory {
        uint32 reserved = 0;
        uint32 physicalMiB = 0;
    };

    // Appends tab-indented lines on the kernel, processors and memory, then an empty line.
    virtual void AppendReport(GString& ioReport) = 0;
    // Appends the line with the operating system's version.
    virtual void AppendSystemVersion(GString& ioReport) = 0;
    virtual void Reserved() = 0;
    // The folder joined with the name when that is an existing file; else an empty path.
    virtual GPathName FindExistingFile(const GPathName& inFolder, const GString& inName) = 0;
    // The version text of an application bundle; empty when there is none.
    virtual GString GetApplicationVersion(const GPathName& inBundle) = 0;
    virtual void GetPhysicalMemory(Memory& outMemory) = 0;
    // Physical processor cores.
    virtual int32 GetProcessorCount() = 0;
    virtual ~GSystemInfo() = default;

    static GSystemInfo* GetInstance();
    // Deletes the installed object and installs the given one (null allowed).
    static void SetInstance(GSystemInfo* inInfo);
};
