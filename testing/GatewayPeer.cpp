/*
 * Starts testing/gateway_peer.py as a child process through PythonScript, passing either
 * --answer-at-once or the upstream port, read time-out and time-out action. It learns the
 * listening port from the script's first line of output, and Url builds loopback addresses on that
 * port.
 */
#include "testing/GatewayPeer.h"

#include "testing/PythonScript.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace travok::testing {

GatewayPeer::GatewayPeer(const Options& options)
{
    std::vector<std::string> arguments{"--watch-stdin"};
    if (options.answerAtOnce) {
        arguments.push_back("--answer-at-once");
    } else {
        arguments.insert(arguments.end(),
                         {"--upstream", std::to_string(options.upstreamPort), "--read-timeout",
                          std::to_string(options.readTimeoutSeconds), "--on-timeout", options.onTimeout});
    }
    mScript = std::make_unique<PythonScript>(TRAVOK_GATEWAY_PEER_SCRIPT, arguments);
    // The script's first printed line is taken as its port; atoi gives 0 for a line without a
    // leading number, which the range check turns into an exception.
    const int port = std::atoi(mScript->ReadLine(std::chrono::seconds(20)).c_str());
    if (port <= 0 || port > 65535)
        throw std::runtime_error("the gateway peer did not start (its reasons are on stderr)");
    mPort = static_cast<unsigned short>(port);
}

GatewayPeer::~GatewayPeer() = default;

std::string GatewayPeer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(mPort) + path;
}

}  // namespace travok::testing
