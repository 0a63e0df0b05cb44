/*
 * Starts the scripted SMTP server with a commands.log path in the object's temporary folder and
 * takes its port from the first line it prints; Commands rereads that log on each call.
 */
#include "network/tests/mail/SmtpScriptPeer.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

SmtpScriptPeer::SmtpScriptPeer(const std::string& inScript)
{
    mScript = std::make_unique<travok::testing::PythonScript>(
        std::string(TRAVOK_SOURCE_DIR) + "/network/tests/mail/smtp_script_peer.py",
        std::vector<std::string>{"--script", inScript, "--log", mFolder.File("commands.log")});
    mPort = std::atoi(mScript->ReadLine(std::chrono::seconds(20)).c_str());
    // Anything outside 1 to 65535, including an empty line after 20 s, means the script did not
    // start.
    if (mPort <= 0 || mPort > 65535)
        throw std::runtime_error("the scripted SMTP peer did not start (its reasons are on stderr)");
}

std::vector<std::string> SmtpScriptPeer::Commands() const
{
    std::vector<std::string> commands;
    std::ifstream log(mFolder.File("commands.log"));
    for (std::string line; std::getline(log, line);)
        commands.push_back(line);
    return commands;
}
