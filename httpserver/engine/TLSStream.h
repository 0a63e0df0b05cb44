#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <type_traits>

namespace SimpleWeb {

// TLS connections: a TLS stream in the server role over a TCP socket.
using HTTPS = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

template <class Socket>
struct is_tls : std::false_type {};

template <>
struct is_tls<HTTPS> : std::true_type {};

}  // namespace SimpleWeb
