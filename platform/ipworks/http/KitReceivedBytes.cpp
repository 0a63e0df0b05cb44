#include "platform/ipworks/http/KitReceivedBytes.h"

// The kernel's header: the C library's tcp_info ends before the byte counts.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>

namespace IPWorksKit {

namespace {

// The states after the peer's FIN (the kernel's numbers, which its user header does not name).
bool CameAfterTheEnd(unsigned inState)
{
    constexpr unsigned kTimeWait = 6;
    constexpr unsigned kCloseWait = 8;
    constexpr unsigned kLastAck = 9;
    constexpr unsigned kClosing = 11;
    return inState == kTimeWait || inState == kCloseWait || inState == kLastAck || inState == kClosing;
}

}  // namespace

int64_t BytesReceivedOn(int inSocket)
{
    tcp_info info{};
    socklen_t size = sizeof(info);
    // A kernel before 4.1 gives a shorter structure without the count.
    if (getsockopt(inSocket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received))
        return 0;
    // The count takes the peer's FIN for a byte, as its sequence numbers do.
    const int64_t fin = CameAfterTheEnd(info.tcpi_state) ? 1 : 0;
    return std::max<int64_t>(static_cast<int64_t>(info.tcpi_bytes_received) - fin, 0);
}

}  // namespace IPWorksKit
