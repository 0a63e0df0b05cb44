#include "foundation/services/PMacSystemAnswers.h"

#include "foundation/services/PLinuxHardware.h"
#include "foundation/services/PLinuxSystem.h"

#include <chrono>
#include <thread>

void PMacGetOSVersion(int32& outMajor, int32& outMinor, int32& outPatch)
{
    const PLinux::OSVersion version = PLinux::GetOSVersion();
    outMajor = version.major;
    outMinor = version.minor;
    outPatch = version.patch;
}

// The codes name macOS releases; no Linux kernel release is one of them.
int32 PMacGetOSVersionCode()
{
    return 0;
}

void PMacSleepSeconds(int32 inSeconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(inSeconds));
}

void PMacSleepMilliseconds(int32 inMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(inMilliseconds));
}

int32 PMacGetProcessorCount()
{
    return PLinux::GetLogicalProcessorCount();
}

bool PMacGetMACAddressBytes(GTable<GBuffer>& outAddresses)
{
    outAddresses.RemoveAll();
    for (const PLinux::HardwareAddress& address : PLinux::GetHardwareAddresses())
        outAddresses.Append(GBuffer(address.data(), int32(address.size())));
    return !outAddresses.IsEmpty();
}
