/*
 * Runs the helper program under test as a child process with a private home, and reports on it
 * afterwards. The constructor makes the home's folders, and the setters only record choices:
 * settings, environment changes, arguments, launcher and where the standard descriptors go. Start
 * then writes the settings files, builds the environment, sets up the descriptors through
 * SetUpOutputs and spawns the command from CommandLine. After that, WaitUntilServing combines
 * WaitForExit, ListeningPort and Exchange, while the destructor reaps a child that still runs.
 * PortTurn, IsBindable, IsListening and OccupiedPort deal with the helper's fixed loopback ports.
 */
#include "helper/tests/blackbox/HelperProcess.h"

#include "testing/CommandEndingWithTheTest.h"
#include "testing/OwnNetwork.h"
#include "testing/TcpTable.h"
#include "testing/UnprivilegedUser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

// The test's inherited environment, copied by Start into the child's.
extern char** environ;

namespace helpertest {

namespace {

// A pipe filled up to its last byte; its write end (blocking), or -1.
int FilledStandardErrorPipe(int& outReadEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    // The read end is handed out before filling, and the caller keeps it open: a pipe with no
    // reader would fail writes with EPIPE instead of making them wait.
    outReadEnd = ends[0];
    // The write end is non-blocking only while it is filled, so the loop ends on EAGAIN once the
    // pipe holds no more, instead of blocking for ever.
    const int flags = fcntl(ends[1], F_GETFL);
    fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const std::string block(65536, 'x');
    while (write(ends[1], block.data(), block.size()) > 0) {
    }
    // Restored to blocking, so the child's writes to stderr wait for room rather than fail.
    fcntl(ends[1], F_SETFL, flags);
    return ends[1];
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Prefix test through rfind at position 0, so every XDG_ variable is dropped, not just the ones
// Start sets: "XDG_SESSION_TYPE=x11" goes as well. The host's values never reach the child unless
// SetEnvironment gives them.
bool IsOwnVariable(const std::string& entry)
{
    for (const char* name : {"HOME=", "XDG_", "TMPDIR=", "QT_QPA_PLATFORM=", "TRAVOK_HELPER_"})
        if (entry.rfind(name, 0) == 0)
            return true;
    return false;
}

}  // namespace

PortTurn::PortTurn()
{
    // In a network namespace of its own the ports cannot clash with other test processes, so no
    // lock is taken.
    if (travok::testing::EnterOwnNetwork())
        return;
    mLock = open("/tmp/travok-helper-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // flock blocks until every other holder has closed its descriptor. The turn lasts as long as
    // the object, because the destructor's close releases the lock.
    if (mLock < 0 || flock(mLock, LOCK_EX) != 0)
        throw std::runtime_error("cannot take the helper's port lock");
}

PortTurn::~PortTurn()
{
    if (mLock >= 0)
        close(mLock);
}

namespace {

sockaddr_in LoopbackAddress(unsigned short port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

// The socket binds without SO_REUSEADDR, so a TIME-WAIT connection on the port makes bind fail.
// The socket never listens, and closing it frees the port again.
bool IsBindable(unsigned short port)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool bound =
        probe >= 0 && bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return bound;
}

// A blocking connect counts as success once the listener's backlog has taken the connection, even
// before anyone accepts it.
bool IsListening(unsigned short port)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

// A failed bind is no error here: the port is held already, and that keeps the helper off it just
// as well. Only a listen that fails after a successful bind throws.
OccupiedPort::OccupiedPort(unsigned short port)
{
    mSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    if (mSocket < 0)
        throw std::runtime_error("cannot make a socket");
    // Closed connections of an earlier run may hold the port: then it is taken already.
    if (bind(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && listen(mSocket, 4) != 0)
        throw std::runtime_error("cannot listen on port " + std::to_string(port) + ": "
                                 + std::strerror(errno));
}

OccupiedPort::~OccupiedPort()
{
    close(mSocket);
}

// mUserHome is declared before mProgram and so is already set from mHome when the body runs.
HelperProcess::HelperProcess(const std::string& program)
    : mProgram(program.empty() ? BuildProgram("Travok_Helper") : program)
{
    for (const char* sub : {"/Documents", "/.config", "/.local/share", "/.cache", "/tmp", "/runtime"})
        fs::create_directories(Home() + sub);
    // Qt warns on standard error about a runtime folder that is missing or open to others.
    fs::permissions(Home() + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
}

// The child is killed and reaped, so it leaves no zombie and mWaitStatus holds its end. The full
// pipe's read end stays open until here.
HelperProcess::~HelperProcess()
{
    if (mRunning) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &mWaitStatus, 0);
    }
    if (mFullPipeReadEnd >= 0)
        close(mFullPipeReadEnd);
}

std::string HelperProcess::BuildProgram(const std::string& name)
{
    // TRAVOK_BINARY_DIR comes from the build; for example, "Travok_Helper" becomes that folder
    // plus "/bin/Travok_Helper".
    return std::string(TRAVOK_BINARY_DIR) + "/bin/" + name;
}

void HelperProcess::SetSetting(const std::string& application, const std::string& key,
                               const std::string& value)
{
    // Keys are grouped per application in call order. A key given twice is written twice, in
    // order, into the same file.
    for (auto& store : mSettings)
        if (store.first == application) {
            store.second.emplace_back(key, value);
            return;
        }
    mSettings.push_back({application, {{key, value}}});
}

void HelperProcess::SetEnvironment(const std::string& name, const std::string& value)
{
    // A name set twice keeps its last value, because Start assigns the entries into a map in this
    // order.
    mEnvironment.emplace_back(name, value);
}

void HelperProcess::UnsetEnvironment(const std::string& name)
{
    mUnset.push_back(name);
}

void HelperProcess::UseHomeOf(const HelperProcess& other)
{
    // Only the home for HOME and XDG changes; stdout.txt and stderr.txt stay in this object's own
    // mHome.
    mUserHome = other.Home();
}

// Each file is replaced whole, as Qt and editors do: the crash reporters of earlier starts may be
// reading it at this moment, and a file cut short would give them the default values.
void HelperProcess::WriteSettings() const
{
    fs::create_directories(Home() + "/.config/Velmora");
    for (const auto& store : mSettings) {
        // For example, application "Travok Server" goes to .config/Velmora/Travok Server.conf.
        // Values are written as given, without quoting.
        const std::string path = Home() + "/.config/Velmora/" + store.first + ".conf";
        const std::string written = path + ".writing";
        {
            std::ofstream file(written, std::ios::trunc);
            file << "[General]\n";
            for (const auto& setting : store.second)
                file << setting.first << "=" << setting.second << "\n";
            // The block closes the stream before rename, so the renamed file is complete.
            if (!file.flush())
                throw std::runtime_error("cannot write the settings file " + written);
        }
        fs::rename(written, path);
    }
}

std::vector<std::string> HelperProcess::CommandLine() const
{
    // Without root, setpriv cannot change user, so the program runs as the test's user behind any
    // launcher.
    if (!mUnprivileged || geteuid() != 0) {
        std::vector<std::string> command = mLauncher;
        command.push_back(mProgram);
        return travok::testing::CommandEndingWithTheTest(command);
    }
    travok::testing::HandOverToUnprivilegedUser(mUserHome);
    std::error_code error;
    // lchown changes a link itself, not its target, so links such as one to /dev/stderr keep their
    // target's owner. Failures are ignored.
    for (const auto& item : fs::recursive_directory_iterator(mUserHome, error))
        (void)!lchown(item.path().c_str(), travok::testing::kUnprivilegedId,
                      travok::testing::kUnprivilegedId);
    const std::string id = std::to_string(travok::testing::kUnprivilegedId);
    // One setpriv for both: a change of user clears a parent-death signal set before it.
    std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                        "--clear-groups"};
    command.insert(command.end(), {"--pdeathsig=KILL", "--", mProgram});
    return command;
}

bool HelperProcess::Start()
{
    WriteSettings();
    // These values apply after the inherited ones and before SetEnvironment's, so a test can
    // override any of them.
    const TextPairs own = {{"HOME", Home()},
                           {"XDG_CONFIG_HOME", Home() + "/.config"},
                           {"XDG_DATA_HOME", Home() + "/.local/share"},
                           {"XDG_CACHE_HOME", Home() + "/.cache"},
                           {"XDG_DOCUMENTS_DIR", Home() + "/Documents"},
                           {"TMPDIR", Home() + "/tmp"},
                           {"XDG_RUNTIME_DIR", Home() + "/runtime"},
                           {"QT_QPA_PLATFORM", "offscreen"}};
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Entries without '=' are skipped.
        if (!IsOwnVariable(text) && text.find('=') != std::string::npos)
            variables[text.substr(0, text.find('='))] = text.substr(text.find('=') + 1);
    }
    for (const TextPairs* list : {&own, static_cast<const TextPairs*>(&mEnvironment)})
        for (const auto& variable : *list)
            variables[variable.first] = variable.second;
    // Erasing comes last, so UnsetEnvironment wins even over Start's own values; for example,
    // QT_QPA_PLATFORM then is not set at all.
    for (const std::string& name : mUnset)
        variables.erase(name);
    std::vector<std::string> environment;
    for (const auto& variable : variables)
        environment.push_back(variable.first + "=" + variable.second);
    std::vector<char*> envp;
    // envp points into the strings of environment, which must stay unchanged until posix_spawn has
    // returned.
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeWriteEnd = -1;
    if (!SetUpOutputs(actions, pipeWriteEnd)) {
        posix_spawn_file_actions_destroy(&actions);
        // Any read end kept in mFullPipeReadEnd stays open until the destructor.
        if (pipeWriteEnd >= 0)
            close(pipeWriteEnd);
        return false;
    }
    // The test's own descriptors are none of the program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // As a session or a terminal starts it: SIGPIPE, SIGINT and SIGHUP have their default dispositions,
    // whatever the test process does with the signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGPIPE, SIGINT, SIGHUP})
        sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag, the sigdefault set would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (!mWorkingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, mWorkingFolder.c_str());
    // posix_spawn does no PATH search, so the first word must be a path: the program, the
    // launcher's first word or setpriv.
    std::vector<std::string> commandLine = CommandLine();
    commandLine.insert(commandLine.end(), mArguments.begin(), mArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : commandLine)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number, not -1. A failed exec is reported here as well.
    const int result = posix_spawn(&mPid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end, so only the child holds it. With ReaderGone and
    // SIGPIPE at its default, a write there ends the child unless it changes that disposition.
    if (pipeWriteEnd >= 0)
        close(pipeWriteEnd);
    mRunning = result == 0;
    return mRunning;
}

bool HelperProcess::SetUpOutputs(posix_spawn_file_actions_t& ioActions, int& outPipeWriteEnd)
{
    // The output files lie in mHome, not in mUserHome, so two objects that share a home keep
    // separate outputs. Files opens them without O_TRUNC or O_APPEND.
    const std::string output = mHome.Path() + "/stdout.txt";
    const std::string error = mHome.Path() + "/stderr.txt";
    switch (mOutputs) {
    case Outputs::Files:
        return posix_spawn_file_actions_addopen(&ioActions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600) == 0
               && posix_spawn_file_actions_addopen(&ioActions, 2, error.c_str(), O_WRONLY | O_CREAT, 0600)
                      == 0;
    case Outputs::StandardErrorFull:
        outPipeWriteEnd = FilledStandardErrorPipe(mFullPipeReadEnd);
        return outPipeWriteEnd >= 0
               && posix_spawn_file_actions_addopen(&ioActions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600)
                      == 0
               && posix_spawn_file_actions_adddup2(&ioActions, outPipeWriteEnd, 2) == 0;
    case Outputs::BothFull:
        outPipeWriteEnd = FilledStandardErrorPipe(mFullPipeReadEnd);
        return outPipeWriteEnd >= 0 && posix_spawn_file_actions_adddup2(&ioActions, outPipeWriteEnd, 1) == 0
               && posix_spawn_file_actions_adddup2(&ioActions, outPipeWriteEnd, 2) == 0;
    case Outputs::ReaderGone: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        close(ends[0]);
        outPipeWriteEnd = ends[1];
        return posix_spawn_file_actions_adddup2(&ioActions, outPipeWriteEnd, 1) == 0
               && posix_spawn_file_actions_adddup2(&ioActions, outPipeWriteEnd, 2) == 0;
    }
    case Outputs::Given:
        // The test keeps its descriptors and must close its own copies.
        return posix_spawn_file_actions_adddup2(&ioActions, mGivenOutputs.first, 1) == 0
               && posix_spawn_file_actions_adddup2(&ioActions, mGivenOutputs.second, 2) == 0;
    case Outputs::Closed:
        return posix_spawn_file_actions_addclose(&ioActions, 0) == 0
               && posix_spawn_file_actions_addclose(&ioActions, 1) == 0
               && posix_spawn_file_actions_addclose(&ioActions, 2) == 0;
    }
    // Reached only for a value outside the enum.
    return false;
}

unsigned short HelperProcess::ListeningPort() const
{
    std::set<unsigned long> sockets;
    const std::string fdFolder = "/proc/" + std::to_string(mPid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fdFolder, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0)
            sockets.insert(std::stoul(target.substr(8, target.size() - 9)));
    }
    // The child's own table (/proc/pid/net/tcp) is read, so this works inside its network
    // namespace. Only IPv4 rows are listed there.
    for (const travok::TcpTableRow& row :
         travok::testing::ReadTcpTable("/proc/" + std::to_string(mPid) + "/net/tcp"))
        if (row.state == travok::kTcpTableListening && sockets.count(row.inode))
            return row.LocalPort();
    return 0;
}

unsigned short HelperProcess::WaitUntilServing(int inSeconds)
{
    const auto end = Clock::now() + std::chrono::seconds(inSeconds);
    while (Clock::now() < end) {
        // The exit is checked first, so a helper that ended returns 0 at once instead of being
        // polled until the deadline.
        if (WaitForExit(0) != -2)
            return 0;
        if (const unsigned short port = ListeningPort()) {
            try {
                const httptest::Reply reply =
                    Exchange(port, httptest::MakeRequest("GET", "/api/v1/ping", port));
                // Any other answer counts as not serving yet, and polling goes on every 1 ms.
                if (reply.statusLine == "HTTP/1.1 200 OK")
                    return port;
            } catch (const std::exception&) {
                // Not accepting yet.
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

httptest::Reply HelperProcess::Exchange(unsigned short port, const std::string& request) const
{
    // The optional lives until the return statement has finished, so the exchange runs while it
    // exists.
    std::optional<travok::testing::UnprivilegedUserSockets> asHelpersUser;
    if (mUnprivileged)
        asHelpersUser.emplace();
    return httptest::Exchange(port, request);
}

int HelperProcess::WaitForExit(int timeoutMs)
{
    // Once the child is reaped, the stored status is returned again without calling waitpid.
    if (!mRunning)
        return WIFEXITED(mWaitStatus) ? WEXITSTATUS(mWaitStatus) : -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // With timeoutMs 0 the loop runs once, as a single WNOHANG check without sleeping. With 10000,
    // it checks every 5 ms for up to 10 s.
    do {
        if (waitpid(mPid, &mWaitStatus, WNOHANG) == mPid) {
            mRunning = false;
            return WIFEXITED(mWaitStatus) ? WEXITSTATUS(mWaitStatus) : -1;
        }
        if (timeoutMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    return -2;
}

void HelperProcess::Signal(int signalNumber)
{
    // Nothing is sent after the child was reaped, when its pid may belong to another process.
    if (mRunning)
        kill(mPid, signalNumber);
}

std::string HelperProcess::LogPath() const
{
    return Home() + "/.local/share/Velmora/TravokHelper/logs/log.txt";
}

// A missing log yields no lines.
std::vector<std::string> HelperProcess::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream file(LogPath());
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

bool HelperProcess::LogHas(const std::string& text) const
{
    const std::vector<std::string> lines = LogLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string HelperProcess::DumpFolder() const
{
    return Home() + "/.cache/VelmoraCrashReports";
}

std::string HelperProcess::DocumentsFolder() const
{
    return Home() + "/Documents";
}

namespace {

// A missing file gives an empty string.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace

std::string HelperProcess::StandardOutput() const
{
    return ReadWholeFile(mHome.Path() + "/stdout.txt");
}

std::string HelperProcess::StandardError() const
{
    std::string written = StandardErrorAsWritten();
    const std::size_t rootLine = written.find(kRunAsRootLine);
    // Only the first occurrence of the root line is removed.
    if (rootLine != std::string::npos)
        written.erase(rootLine, std::string(kRunAsRootLine).size());
    return written;
}

std::string HelperProcess::StandardErrorAsWritten() const
{
    return ReadWholeFile(mHome.Path() + "/stderr.txt");
}

}  // namespace helpertest
