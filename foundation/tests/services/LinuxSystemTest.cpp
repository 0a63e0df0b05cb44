#include "foundation/services/PLinuxHardware.h"
#include "foundation/services/PLinuxSystem.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

std::string FirstLine(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

TEST(LinuxSystem, KernelReleaseNumbers)
{
    const struct {
        const char* release;
        int major, minor, patch;
    } cases[] = {
        {"6.1.0-13-amd64", 6, 1, 0},
        {"5.15.133.1-microsoft-standard-WSL2", 5, 15, 133},
        {"6.8", 6, 8, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const PLinux::OSVersion v = PLinux::ParseKernelRelease(c.release);
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
        EXPECT_EQ(v.patch, c.patch) << c.release;
    }
    EXPECT_GE(PLinux::GetOSVersion().major, 3);
}

TEST(LinuxSystem, NamesComeFromTheKernelAndPasswordFile)
{
    EXPECT_EQ(PLinux::GetHostName(), FirstLine("/proc/sys/kernel/hostname"));
    EXPECT_EQ(PLinux::GetKernelVersionText(), FirstLine("/proc/version"));
    std::string user;
    ASSERT_TRUE(PLinux::GetUserName(user));
    EXPECT_FALSE(user.empty());
    std::string fullName = "unchanged";
    ASSERT_TRUE(PLinux::GetUserFullName(fullName));
    EXPECT_EQ(fullName.find(','), std::string::npos);
}

TEST(LinuxSystem, OpenFileLimitIsRaisedToTheHardLimit)
{
    rlimit limits{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
    const rlimit original = limits;
    if (limits.rlim_max == RLIM_INFINITY || limits.rlim_max < 64)
        GTEST_SKIP() << "hard limit unsuitable for this check";
    limits.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
    PLinux::RaiseOpenFileLimit();
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
    EXPECT_EQ(limits.rlim_cur, original.rlim_max);
    setrlimit(RLIMIT_NOFILE, &original);
}

TEST(LinuxHardware, CpuInfoParsing)
{
    const std::string twoPackagesWithSiblings =
        "processor\t: 0\nmodel name\t: Test CPU @ 2.0GHz\nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 1\nmodel name\t: Test CPU @ 2.0GHz\nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 2\nmodel name\t: Test CPU @ 2.0GHz\nphysical id\t: 1\ncore id\t\t: 0\n\n"
        "processor\t: 3\nmodel name\t: Test CPU @ 2.0GHz\nphysical id\t: 1\ncore id\t\t: 1\n\n";
    EXPECT_EQ(PLinux::CountPhysicalCores(twoPackagesWithSiblings), 3);
    EXPECT_EQ(PLinux::FindProcessorBrand(twoPackagesWithSiblings), "Test CPU @ 2.0GHz");
    const std::string withoutCoreIds = "processor\t: 0\nBogoMIPS\t: 50.00\n\n";
    EXPECT_EQ(PLinux::CountPhysicalCores(withoutCoreIds), 0);
    EXPECT_EQ(PLinux::FindProcessorBrand(withoutCoreIds), "");
}

TEST(LinuxHardware, ProcessorsAndMemoryArePlausible)
{
    const int logical = PLinux::GetLogicalProcessorCount();
    EXPECT_EQ(logical, sysconf(_SC_NPROCESSORS_ONLN));
    const int physical = PLinux::GetPhysicalCoreCount();
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, logical);
    EXPECT_GT(PLinux::GetPhysicalMemoryBytes(), 64ull << 20);
}

TEST(LinuxHardware, AddressText)
{
    EXPECT_EQ(PLinux::FormatHardwareAddress({0x00, 0x1B, 0x63, 0x84, 0x45, 0xE6}), "00:1b:63:84:45:e6N");
    EXPECT_EQ(PLinux::FormatHardwareAddress({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "ff:ff:ff:ff:ff:ffN");
}

namespace {

// The Ethernet-type interfaces but loopback, with a hardware address, as the kernel tells each
// interface's own: those of this process's network namespace (sysfs may show another one's, as in
// a namespace of its own without a fresh sysfs).
std::vector<std::string> EthernetAddressesByInterface()
{
    std::vector<std::string> addresses;
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct if_nameindex* interfaces = if_nameindex();
    for (const struct if_nameindex* entry = interfaces; entry != nullptr && entry->if_index != 0; ++entry) {
        ifreq request{};
        std::strncpy(request.ifr_name, entry->if_name, IFNAMSIZ - 1);
        if (ioctl(probe, SIOCGIFFLAGS, &request) != 0 || (request.ifr_flags & IFF_LOOPBACK) != 0
            || ioctl(probe, SIOCGIFHWADDR, &request) != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER)
            continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(request.ifr_hwaddr.sa_data);
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                      bytes[3], bytes[4], bytes[5]);
        if (std::string(text) != "00:00:00:00:00:00")
            addresses.push_back(text);
    }
    if_freenameindex(interfaces);
    close(probe);
    return addresses;
}

}  // namespace

TEST(LinuxHardware, HardwareAddressesMatchTheInterfaces)
{
    std::vector<std::string> expected = EthernetAddressesByInterface();
    std::vector<std::string> found;
    for (const PLinux::HardwareAddress& address : PLinux::GetHardwareAddresses()) {
        const std::string text = PLinux::FormatHardwareAddress(address);
        ASSERT_EQ(text.back(), 'N');
        found.push_back(text.substr(0, text.size() - 1));
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
}
