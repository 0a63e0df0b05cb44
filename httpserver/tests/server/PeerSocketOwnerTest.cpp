#include "httpserver/server/PeerSocketOwner.h"
#include "testing/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using boost::asio::ip::tcp;
using Finding = PeerSocketOwner::Finding;

struct LookupWay {
    const char* name;
    PeerSocketOwner (*find)(const tcp::endpoint& local, const tcp::endpoint& remote);
};

void PrintTo(const LookupWay& way, std::ostream* out)
{
    *out << way.name;
}

// One loopback connection: the server's side of it, as a server looks its peer up.
class LoopbackConnection {
public:
    // listenAddress: where the server listens; clientAddress: what the client connects to.
    LoopbackConnection(const std::string& listenAddress, const std::string& clientAddress,
                       bool asUnprivilegedUser = false)
        : mAcceptor(mContext), mClient(mContext), mServerSide(mContext)
    {
        const auto listening = boost::asio::ip::make_address(listenAddress);
        mAcceptor.open(listening.is_v4() ? tcp::v4() : tcp::v6());
        if (listening.is_v6())
            mAcceptor.set_option(boost::asio::ip::v6_only(false));
        mAcceptor.bind(tcp::endpoint(listening, 0));
        mAcceptor.listen();
        const auto target = boost::asio::ip::make_address(clientAddress);
        {
            std::optional<travok::testing::UnprivilegedUserSockets> asOtherUser;
            if (asUnprivilegedUser)
                asOtherUser.emplace();
            mClient.open(target.is_v4() ? tcp::v4() : tcp::v6());
        }
        mClient.connect(tcp::endpoint(target, mAcceptor.local_endpoint().port()));
        mAcceptor.accept(mServerSide);
    }

    tcp::endpoint Local() const { return mServerSide.local_endpoint(); }
    tcp::endpoint Remote() const { return mServerSide.remote_endpoint(); }

    // Closes the client while its last bytes still wait to be sent: the server reads nothing, so the
    // kernel keeps the closed socket (FIN-WAIT-1) until the server takes them.
    void CloseClientWithDataUnsent()
    {
        mClient.non_blocking(true);
        const std::string piece(64 * 1024, 'x');
        boost::system::error_code error;
        while (!error)
            mClient.write_some(boost::asio::buffer(piece), error);
        mClient.close();
    }

    // Both ends close, the client first: its socket waits out its last packets (TIME-WAIT).
    void CloseBoth()
    {
        mClient.close();
        mServerSide.close();
    }

private:
    boost::asio::io_context mContext;
    tcp::acceptor mAcceptor;
    tcp::socket mClient;
    tcp::socket mServerSide;
};

bool HasIPv6Loopback()
{
    boost::asio::io_context context;
    tcp::acceptor probe(context);
    boost::system::error_code error;
    probe.open(tcp::v6(), error);
    if (!error)
        probe.bind(tcp::endpoint(boost::asio::ip::address_v6::loopback(), 0), error);
    return !error;
}

class PeerSocketOwnerTest : public ::testing::TestWithParam<LookupWay> {
protected:
    PeerSocketOwner Find(const LoopbackConnection& connection) const
    {
        return GetParam().find(connection.Local(), connection.Remote());
    }
};

TEST_P(PeerSocketOwnerTest, FindsTheUserOfAClientOfThisProcess)
{
    const LoopbackConnection connection("127.0.0.1", "127.0.0.1");
    const PeerSocketOwner owner = Find(connection);
    EXPECT_EQ(owner.finding, Finding::kFound) << owner.failure;
    EXPECT_EQ(owner.user, geteuid());
}

// An IPv6 listener that takes IPv4 clients sees their addresses IPv4-mapped.
TEST_P(PeerSocketOwnerTest, FindsTheUserOfAnIPv4ClientOfAnIPv6Listener)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    const LoopbackConnection connection("::ffff:127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(connection.Remote().address().to_v6().is_v4_mapped());
    const PeerSocketOwner owner = Find(connection);
    EXPECT_EQ(owner.finding, Finding::kFound) << owner.failure;
    EXPECT_EQ(owner.user, geteuid());
}

TEST_P(PeerSocketOwnerTest, FindsTheUserOfAnIPv6Client)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback";
    const LoopbackConnection connection("::1", "::1");
    const PeerSocketOwner owner = Find(connection);
    EXPECT_EQ(owner.finding, Finding::kFound) << owner.failure;
    EXPECT_EQ(owner.user, geteuid());
}

TEST_P(PeerSocketOwnerTest, FindsAnotherUserAsTheOwnerOfItsClient)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    const LoopbackConnection connection("127.0.0.1", "127.0.0.1", true);
    const PeerSocketOwner owner = Find(connection);
    EXPECT_EQ(owner.finding, Finding::kFound) << owner.failure;
    EXPECT_EQ(owner.user, travok::testing::kUnprivilegedId);
}

// A program that sends its request and closes at once: the kernel still sends for the closed socket,
// and still knows whose it is.
TEST_P(PeerSocketOwnerTest, AClientThatClosedWhileSendingKeepsItsOwner)
{
    LoopbackConnection connection("127.0.0.1", "127.0.0.1");
    const tcp::endpoint local = connection.Local(), remote = connection.Remote();
    connection.CloseClientWithDataUnsent();
    const PeerSocketOwner owner = GetParam().find(local, remote);
    EXPECT_EQ(owner.finding, Finding::kFound) << owner.failure;
    EXPECT_EQ(owner.user, geteuid());
}

TEST_P(PeerSocketOwnerTest, AnotherUsersClientThatClosedWhileSendingIsStillTheirs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root";
    LoopbackConnection connection("127.0.0.1", "127.0.0.1", true);
    const tcp::endpoint local = connection.Local(), remote = connection.Remote();
    connection.CloseClientWithDataUnsent();
    const PeerSocketOwner owner = GetParam().find(local, remote);
    EXPECT_EQ(owner.finding, Finding::kFound) << owner.failure;
    EXPECT_EQ(owner.user, travok::testing::kUnprivilegedId);
}

// The kernel keeps no owner for a socket that waits out its last packets (and shows user 0, which
// is root's): nobody is there to serve or tell.
TEST_P(PeerSocketOwnerTest, AClientInTimeWaitHasNoOwner)
{
    LoopbackConnection connection("127.0.0.1", "127.0.0.1");
    const tcp::endpoint local = connection.Local(), remote = connection.Remote();
    connection.CloseBoth();
    // Until the last packets have crossed, the socket is still its client's.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    PeerSocketOwner owner = GetParam().find(local, remote);
    while (owner.finding == Finding::kFound && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        owner = GetParam().find(local, remote);
    }
    EXPECT_EQ(owner.finding, Finding::kNotFound) << "user " << owner.user;
    EXPECT_EQ(owner.failure, "the socket at the other end is closed");
}

TEST_P(PeerSocketOwnerTest, EndsOfNoConnectionHaveNoOwner)
{
    const LoopbackConnection connection("127.0.0.1", "127.0.0.1");
    // The client's end, as if it were connected to another port than the listener's.
    const unsigned short listening = connection.Local().port();
    const tcp::endpoint otherPort(connection.Local().address(), listening == 65535 ? 65534 : listening + 1);
    const PeerSocketOwner owner = GetParam().find(otherPort, connection.Remote());
    EXPECT_EQ(owner.finding, Finding::kNotFound);
    EXPECT_FALSE(owner.failure.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PeerSocketOwnerTest,
    ::testing::Values(LookupWay{"Either", &FindPeerSocketOwner},
                      LookupWay{"SocketDiagnostics", &FindPeerSocketOwnerBySocketDiagnostics},
                      LookupWay{"ProcTables", &FindPeerSocketOwnerInProcTables}),
    [](const ::testing::TestParamInfo<LookupWay>& info) { return std::string(info.param.name); });

}  // namespace
