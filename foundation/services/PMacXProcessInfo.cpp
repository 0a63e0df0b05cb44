#include "foundation/services/PMacXProcessInfo.h"

#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GPlatformEncoding.h"
#include "foundation/core/GPlatformEncodingFactory.h"
#include "foundation/services/PLinuxProcesses.h"

#include <unistd.h>
#include <string>

namespace {

std::string ToASCII(const GString& inText)
{
    const GBuffer bytes = inText.ToBuffer(GASCIIEncoding::GetDefault());
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetLength()));
}

std::string FileName(const std::string& inPath)
{
    return inPath.substr(inPath.rfind('/') + 1);
}

// The executable's file name in the system encoding, else the command name.
GString ProcessName(const PLinux::ProcessRecord& inRecord)
{
    const std::string name = FileName(PLinux::ReadExecutablePath(inRecord.pid));
    if (!name.empty())
        return GString(name.data(), int(name.size()), GetSystemEncoding(), GString::kToUnicode);
    return GString(inRecord.command.data(), int(inRecord.command.size()), GASCIIEncoding::GetDefault(),
                   GString::kToUnicode);
}

}  // namespace

// Linux keeps 15 characters of a command name, so only that many are compared.
void PMacXProcessInfo::GetProcessIDsByName(const GString& inName, GTable<int32>& outIDs,
                                           bool inCurrentUserOnly)
{
    outIDs.RemoveAll();
    const std::string name = ToASCII(inName).substr(0, PLinux::kCommandNameLength);
    for (const PLinux::ProcessRecord& record : PLinux::ReadProcessTable(inCurrentUserOnly))
        if (record.command == name)
            outIDs.Append(record.pid);
}

void PMacXProcessInfo::GetProcessNames(GTable<GString>& outNames, bool inCurrentUserOnly)
{
    outNames.RemoveAll();
    for (const PLinux::ProcessRecord& record : PLinux::ReadProcessTable(inCurrentUserOnly))
        outNames.Append(ProcessName(record));
}

int32 PMacXProcessInfo::GetProcessID()
{
    return int32(getpid());
}

bool PMacXProcessInfo::IsProcessRunning(int32 inPid)
{
    return PLinux::ProcessExists(inPid);
}

GTable<int32> PMacXProcessInfo::GetChildProcessIDs(int32 inParentPid)
{
    GTable<int32> children;
    for (const PLinux::ProcessRecord& record : PLinux::ReadProcessTable(true))
        if (record.parentPid == inParentPid)
            children.Append(record.pid);
    return children;
}
