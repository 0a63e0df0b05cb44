#include "platform/ipworks/ftp/FtpTcpProgress.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

namespace IPWorksKit {

uint64_t TcpBytesMoved(int inSocket)
{
    tcp_info info = {};
    socklen_t length = sizeof info;
    // An older kernel fills less of the structure: without both counters nothing is told.
    if (getsockopt(inSocket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_acked + info.tcpi_bytes_received;
}

std::size_t TcpBytesUnacknowledged(int inSocket)
{
    int queued = 0;
    return ioctl(inSocket, SIOCOUTQ, &queued) == 0 && queued > 0 ? std::size_t(queued) : 0;
}

int TcpClosedConnectionError(int inSocket)
{
    // The state numbers of the kernel's TCP (include/net/tcp_states.h): 7 is CLOSE.
    constexpr unsigned char kClosed = 7;
    tcp_info info = {};
    socklen_t length = sizeof info;
    if (getsockopt(inSocket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state != kClosed)
        return 0;
    // The system hands the error out once: one taken by a call before still leaves a reset to tell.
    int error = 0;
    socklen_t errorLength = sizeof error;
    if (getsockopt(inSocket, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error == 0)
        error = ECONNRESET;
    return error;
}

}  // namespace IPWorksKit
