#pragma once

#include <cstdint>

namespace IPWorksKit {

// The bytes that the peer of the TCP connection sent and that came in order so far (TLS records and
// all on a TLS connection); 0 when the socket cannot tell.
int64_t BytesReceivedOn(int inSocket);

}  // namespace IPWorksKit
