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
        kTryAgain,     // not now: the process is out of descriptors or memory
    };

    Finding finding = Finding::kNotFound;
    uid_t user = 0;
    std::string failure;  // why no owner was found
};

// Asks the kernel's socket diagnostics (NETLINK_SOCK_DIAG) and, where those cannot be asked, reads
// /proc/net/tcp and tcp6, both in the calling thread's network namespace. A socket that its process
// has closed keeps its owner while it still sends its last bytes; once the kernel keeps only its
// TIME-WAIT form (also for a FIN-WAIT-2 that waits so), it has no owner any more: not found.
PeerSocketOwner FindPeerSocketOwner(const boost::asio::ip::tcp::endpoint& local,
                                    const boost::asio::ip::tcp::endpoint& remote);

// The two ways on their own.
PeerSocketOwner FindPeerSocketOwnerBySocketDiagnostics(const boost::asio::ip::tcp::endpoint& local,
                                                       const boost::asio::ip::tcp::endpoint& remote);
PeerSocketOwner FindPeerSocketOwnerInProcTables(const boost::asio::ip::tcp::endpoint& local,
                                                const boost::asio::ip::tcp::endpoint& remote);

// The user whose socket listens on the TCP port on any address of this machine, from /proc/net/tcp and
// tcp6 of the calling thread's network namespace; not found when nothing listens there.
PeerSocketOwner FindListeningSocketOwner(unsigned short port);
