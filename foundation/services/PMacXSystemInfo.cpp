#include "foundation/services/PMacXSystemInfo.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/PLinuxHardware.h"
#include "foundation/services/PLinuxSystem.h"

#include <string>

namespace {

constexpr std::uint64_t kBytesPerMiB = 1048576;
// The report's texts were read into 256-byte buffers; longer ones are cut there.
constexpr size_t kMaximumText = 255;

GString ASCIIText(const std::string& inText)
{
    const std::string text = inText.substr(0, kMaximumText);
    return GString(text.data(), int(text.size()), GASCIIEncoding::GetDefault(), GString::kKeepEncoding);
}

void AppendLine(GString& ioReport, const char* inLabel, const GString& inValue, const char* inSuffix = "")
{
    ioReport += GString("\t");
    ioReport += GString(inLabel);
    ioReport += inValue;
    ioReport += GString(inSuffix);
    ioReport += GString("\n");
}

}  // namespace

// The labels are the report's own; on Linux the kernel line carries /proc/version.
void PMacXSystemInfo::AppendReport(GString& ioReport)
{
    try {
        AppendLine(ioReport, "Mach kernel version: ", ASCIIText(PLinux::GetKernelVersionText()));
        AppendLine(ioReport, "Processors physically available: ", GString(PLinux::GetPhysicalCoreCount()));
        AppendLine(ioReport, "Processors logically available: ", GString(PLinux::GetLogicalProcessorCount()));
        AppendLine(ioReport, "Processor type: ", ASCIIText(PLinux::GetProcessorBrand()));
        const unsigned long long memory = PLinux::GetPhysicalMemoryBytes() / kBytesPerMiB;
        AppendLine(ioReport, "Memory available: ", GString(memory), " MB");
        ioReport += GString("\n");
    } catch (...) {  // whatever failed, the report keeps its earlier lines
        ioReport += GString(" Unable to get processor info...\n");
    }
}

void PMacXSystemInfo::AppendSystemVersion(GString& ioReport)
{
    const PLinux::OSVersion version = PLinux::GetOSVersion();
    const std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "."
                             + std::to_string(version.patch);
    AppendLine(ioReport, "SystemVersion: ", GString(text.c_str()));
}

GPathName PMacXSystemInfo::FindExistingFile(const GPathName& inFolder, const GString& inName)
{
    GPathName path(inFolder);
    path.Append(GPathName(inName));
    return GFileSystem::IsFile(path) ? path : GPathName();
}

// Linux programs come as plain executables, not bundles: no bundle carries a version to read.
GString PMacXSystemInfo::GetApplicationVersion(const GPathName&)
{
    return GString();
}

void PMacXSystemInfo::GetPhysicalMemory(Memory& outMemory)
{
    outMemory.physicalMiB = uint32(PLinux::GetPhysicalMemoryBytes() / kBytesPerMiB);
}

int32 PMacXSystemInfo::GetProcessorCount()
{
    return PLinux::GetPhysicalCoreCount();
}
