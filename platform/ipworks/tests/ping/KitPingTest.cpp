// The Ping component's choice of ICMP socket, each case in a network namespace of its own (a forked
// child's), where the test may change the system's ICMP policy without touching the machine's.
#include "platform/ipworks/IPWorks.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kNoNamespace = 77;

// Enters a new network namespace with its loopback interface up and the given ICMP policy
// ("0 2147483647": every group may open ICMP datagram sockets; "1 0": none may).
bool EnterNamespace(const char* inPingGroupRange)
{
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    const bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &request) == 0);
    close(control);
    std::ofstream policy("/proc/sys/net/ipv4/ping_group_range");
    policy << inPingGroupRange;
    policy.close();
    return up && !policy.fail();
}

// Takes raw sockets away from this process.
bool DropRawSockets()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~(1u << CAP_NET_RAW);
    return syscall(SYS_capset, &header, data) == 0;
}

bool CanOpen(int inType)
{
    const int probe = socket(AF_INET, inType, IPPROTO_ICMP);
    if (probe < 0)
        return false;
    close(probe);
    return true;
}

// Pings the host through the kit's entry points: the result code, and the error text in outText.
int Ping(const char* inHost, std::string& outText)
{
    void* ping = IPWorks_Ping_Create(nullptr, nullptr);
    void* values[1] = {const_cast<char*>(inHost)};
    int lengths[1] = {0};
    const int result = IPWorks_Ping_Do(ping, 5, 1, values, lengths, nullptr);
    outText = IPWorks_Ping_GetLastError(ping);
    IPWorks_Ping_Destroy(ping);
    return result;
}

TEST(KitPing, UsesAnUnprivilegedICMPSocketWhereTheSystemAllowsOne)
{
    const int result = travok::testing::RunInChild([] {
        if (!EnterNamespace("0 2147483647") || !DropRawSockets())
            return kNoNamespace;
        if (!CanOpen(SOCK_DGRAM) || CanOpen(SOCK_RAW))
            return 2;
        std::string text;
        return Ping("127.0.0.1", text) == 0 && Ping("::1", text) == 0 ? 0 : 3;
    });
    if (result == kNoNamespace)
        GTEST_SKIP() << "this system gives the test no network namespace of its own";
    EXPECT_EQ(result, 0);
}

TEST(KitPing, FailsClearlyWhereNoICMPSocketIsAllowed)
{
    const int result = travok::testing::RunInChild([] {
        if (!EnterNamespace("1 0") || !DropRawSockets())
            return kNoNamespace;
        std::string text;
        const int code = Ping("127.0.0.1", text);
        return code == 10013
                       && text.find("neither ICMP datagram sockets nor raw sockets") != std::string::npos
                   ? 0
                   : 2;
    });
    if (result == kNoNamespace)
        GTEST_SKIP() << "this system gives the test no network namespace of its own";
    EXPECT_EQ(result, 0);
}

}  // namespace
