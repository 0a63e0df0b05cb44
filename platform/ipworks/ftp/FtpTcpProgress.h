#pragma once

#include <cstddef>
#include <cstdint>

namespace IPWorksKit {

// What the system knows of a TCP connection's traffic. Asked apart from Boost.Asio: Linux's own TCP
// header, which tells it, clashes with the C library's one that Boost.Asio includes.

// The bytes the peer has acknowledged and those received, so far: it grows whenever the connection
// moves something. 0 when the system does not tell.
uint64_t TcpBytesMoved(int inSocket);

// The bytes written that the peer has not acknowledged yet, sent or not; 0 when the system does not
// tell.
std::size_t TcpBytesUnacknowledged(int inSocket);

// Why the system closed the connection (a reset: ECONNRESET), or 0 while it is open. Bytes that were
// not acknowledged before stay counted as such once it is closed. A peer that only ended its own side
// still acknowledges what comes: that is no closed connection.
int TcpClosedConnectionError(int inSocket);

}  // namespace IPWorksKit
