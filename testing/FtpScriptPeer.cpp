/*
 * Starts the scripted FTP peer under Python, with its script and a command log in the peer's own
 * temporary folder. The port comes from the first line the peer prints, and Commands rereads the
 * log on each call.
 */
#include "testing/FtpScriptPeer.h"

#include "testing/PythonScript.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace travok::testing {

FtpScriptPeer::FtpScriptPeer(const std::string& script)
{
    mScript = std::make_unique<PythonScript>(
        TRAVOK_FTP_SCRIPT_PEER_SCRIPT,
        std::vector<std::string>{"--script", script, "--log", mFolder.File("commands.log")});
    // atoi gives 0 for an empty or non-numeric line, such as when nothing arrives within 20 s; the
    // range check then throws.
    const int port = std::atoi(mScript->ReadLine(std::chrono::seconds(20)).c_str());
    if (port <= 0 || port > 65535)
        throw std::runtime_error("the scripted FTP peer did not start (its reasons are on stderr)");
    mPort = static_cast<unsigned short>(port);
}

FtpScriptPeer::~FtpScriptPeer() = default;

std::vector<std::string> FtpScriptPeer::Commands() const
{
    std::vector<std::string> commands;
    std::ifstream log(mFolder.File("commands.log"));
    for (std::string line; std::getline(log, line);)
        commands.push_back(line);
    return commands;
}

}  // namespace travok::testing
