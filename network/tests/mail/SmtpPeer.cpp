/*
 * Starts the test mail server script as a child process and takes its port from the first line the
 * script prints; the destructor kills and reaps it. The server writes each accepted message as a
 * numbered JSON summary and .eml file, plus an events.log, into the object's temporary folder,
 * which the const readers look into by name. Summarize runs the same script once in its summarize
 * mode and parses everything it prints as JSON.
 */
#include "network/tests/mail/SmtpPeer.h"

#include "testing/PythonScript.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

const std::string kScript = std::string(TRAVOK_SOURCE_DIR) + "/network/tests/mail/smtp_peer.py";
constexpr int kStartMilliseconds = 15000;

// Runs the script with the arguments; its standard output comes back through outOutput.
pid_t Spawn(const std::vector<std::string>& inArguments, int& outOutput)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    pid_t pid = -1;
    try {
        pid = travok::testing::SpawnPythonScript(kScript, inArguments, -1, ends[1]);
    } catch (...) {
        close(ends[0]);
        close(ends[1]);
        throw;
    }
    // The parent's copy of the write end must be closed, or read never sees end of file after the
    // child exits and ReadAll waits out its whole deadline.
    close(ends[1]);
    outOutput = ends[0];
    return pid;
}

// Stops at the deadline, at end of file, on a read error or, with inFirstLineOnly, once a newline
// has arrived; a whole chunk is appended, so the text may run past that line. Each poll waits only
// for the time left, so with 15000 ms the call never takes much more than 15 s in all.
std::string ReadAll(int inFd, int inTimeoutMilliseconds, bool inFirstLineOnly)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMilliseconds);
    for (;;) {
        if (inFirstLineOnly && text.find('\n') != std::string::npos)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{inFd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = read(inFd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// A file that cannot be opened gives an empty text.
std::string FileText(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

SmtpPeer::SmtpPeer(const SmtpPeerOptions& inOptions)
{
    // The folder comes first; the script writes its messages and events.log there. The password is
    // passed only together with a user.
    std::vector<std::string> arguments = {mFolder.Path(), "--tls", inOptions.tls};
    if (!inOptions.user.empty())
        arguments.insert(arguments.end(), {"--user", inOptions.user, "--password", inOptions.password});
    if (inOptions.hang)
        arguments.push_back("--hang");
    if (!inOptions.mechanism.empty())
        arguments.insert(arguments.end(), {"--mechanism", inOptions.mechanism});
    int output = -1;
    mPid = Spawn(arguments, output);
    const std::string line = ReadAll(output, kStartMilliseconds, true);
    close(output);
    // atoi reads the leading digits of the line; an empty or non-numeric line (the script ended or
    // timed out) gives 0 and counts as a failed start.
    mPort = std::atoi(line.c_str());
    if (mPort <= 0) {
        // The destructor does not run when the constructor throws, so the child is killed and
        // reaped here.
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        throw std::runtime_error("the mail server of the tests gave no port");
    }
}

SmtpPeer::~SmtpPeer()
{
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
}

nlohmann::json SmtpPeer::Message(int inNumber) const
{
    // Waits up to 100 tries of 20 ms, about 2 s, for the file to appear.
    const std::string path = mFolder.File("message-" + std::to_string(inNumber) + ".json");
    // The server writes the summary after it answered the client: give it a moment.
    for (int attempt = 0; attempt < 100 && access(path.c_str(), F_OK) != 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (access(path.c_str(), F_OK) != 0)
        return nullptr;
    return nlohmann::json::parse(FileText(path));
}

std::string SmtpPeer::RawMessage(int inNumber) const
{
    return FileText(mFolder.File("message-" + std::to_string(inNumber) + ".eml"));
}

int SmtpPeer::MessageCount() const
{
    int count = 0;
    // Counts message-1, message-2, … and stops at the first missing number, without waiting as
    // Message does.
    while (access(mFolder.File("message-" + std::to_string(count + 1) + ".json").c_str(), F_OK) == 0)
        ++count;
    return count;
}

std::vector<std::string> SmtpPeer::Events() const
{
    std::vector<std::string> lines;
    // Without an events.log the list is empty.
    std::istringstream text(FileText(mFolder.File("events.log")));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

nlohmann::json SmtpPeer::Summarize(const std::string& inFile)
{
    int output = -1;
    const pid_t pid = Spawn({"--summarize", inFile}, output);
    // Reads to end of file, not only the first line; json::parse throws if the output is empty or
    // not JSON.
    const std::string text = ReadAll(output, kStartMilliseconds, false);
    close(output);
    waitpid(pid, nullptr, 0);
    return nlohmann::json::parse(text);
}
