#pragma once

#include <cstddef>

namespace travok::testing {

// The most a TCP socket of the caller's network namespace queues for sending (the largest size the
// kernel grows a send buffer to, net.ipv4.tcp_wmem's last value; 4 MiB where it cannot be read). A
// request body larger than this by some MiB cannot have gone whole into a connection before a server
// that reads little of it answers.
std::size_t LargestSendBuffer();

}  // namespace travok::testing
