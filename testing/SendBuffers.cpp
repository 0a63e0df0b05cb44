/*
 * Takes the third number of /proc/sys/net/ipv4/tcp_wmem as the send-buffer maximum.
 */
#include "testing/SendBuffers.h"

#include <fstream>

namespace travok::testing {

std::size_t LargestSendBuffer()
{
    std::ifstream limits("/proc/sys/net/ipv4/tcp_wmem");
    std::size_t least = 0;
    std::size_t initial = 0;
    std::size_t largest = 0;
    // A missing file, an unreadable line or a zero maximum falls back to 4 << 20 = 4194304 bytes.
    if (limits >> least >> initial >> largest && largest > 0)
        return largest;
    return std::size_t{4} << 20;
}

}  // namespace travok::testing
