#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <sys/types.h>

#include <string>

// The user whose socket is the other end of a TCP connection on this machine. The kernel keeps the
// owner of each socket (the user that made it); the peer's socket is the one whose own end is the
// connection's remote end and whose remote end is the connection's local end.
struct PeerSocketOwner {
    enum class Finding {
        kFound,
        kNotFound,     // no socket of this machine holds the other end, or none that a process holds
        kUnavailable,  // the kernel could not be asked this way
    };

    Finding finding = Finding::kNotFound;
    uid_t user = 0;
    std::string failure;  // why no owner was found
};

// Asks the kernel's socket diagnostics (NETLINK_SOCK_DIAG) and, where those cannot be asked, reads
// /proc/net/tcp and tcp6, both in the calling thread's network namespace. A socket that its process
// has closed (an orphan still sending its last bytes, a TIME-WAIT) has nobody to tell: not found.
PeerSocketOwner FindPeerSocketOwner(const boost::asio::ip::tcp::endpoint& local,
                                    const boost::asio::ip::tcp::endpoint& remote);

// The two ways on their own.
PeerSocketOwner FindPeerSocketOwnerBySocketDiagnostics(const boost::asio::ip::tcp::endpoint& local,
                                                       const boost::asio::ip::tcp::endpoint& remote);
PeerSocketOwner FindPeerSocketOwnerInProcTables(const boost::asio::ip::tcp::endpoint& local,
                                                const boost::asio::ip::tcp::endpoint& remote);
