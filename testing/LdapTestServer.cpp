/*
 * Runs a throwaway OpenLDAP server for tests inside a temporary folder. The constructor writes a
 * certificate, a schema, a root entry file and slapd.conf into that folder, loads the test
 * directory with slapadd, then starts slapd on two freshly picked ports. It retries on new ports
 * whenever slapd ends before both ports accept connections. Pause and Resume stop and continue the
 * running process, and Stop (also run by the destructor) continues and terminates it and resets
 * mPid so that a second call does nothing.
 */
#include "testing/LdapTestServer.h"

#include "testing/ChildProcess.h"
#include "testing/CommandEndingWithTheTest.h"

#include "testing/FtpTestServer.h"
#include "testing/WebServiceStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

// posix_spawn gets this so the children run with the test's own environment.
extern char** environ;

namespace travok::testing {

namespace {

constexpr const char* kSlapd = "/usr/sbin/slapd";
constexpr const char* kSlapadd = "/usr/sbin/slapadd";
// A single start attempt may wait 20 s, and up to 5 attempts are made on new ports.
constexpr int kLdapServerStartMilliseconds = 20000;
constexpr int kLdapServerStartAttempts = 5;

// The attributes and classes of Active Directory that the tests' entries use, under OpenLDAP's
// experimental arc.
constexpr const char* kSchema = R"(
attributetype ( 1.3.6.1.4.1.4203.666.11.901.1 NAME 'sAMAccountName'
  EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.4203.666.11.901.2 NAME 'userPrincipalName'
  EQUALITY caseIgnoreMatch SUBSTR caseIgnoreSubstringsMatch
  SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.4203.666.11.901.3 NAME 'defaultNamingContext'
  EQUALITY distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 SINGLE-VALUE )
objectclass ( 1.3.6.1.4.1.4203.666.11.901.4 NAME 'directoryAccount' SUP top AUXILIARY
  MAY ( sAMAccountName $ userPrincipalName ) )
objectclass ( 1.3.6.1.4.1.4203.666.11.901.5 NAME 'group' SUP top STRUCTURAL
  MUST cn MAY ( member $ sAMAccountName $ mail $ description ) )
)";

// The stream is checked after the write, so both a file that cannot be opened and a failed write
// throw.
void Write(const std::string& inPath, const std::string& inText)
{
    std::ofstream file(inPath);
    file << inText;
    if (!file)
        throw std::runtime_error("cannot write " + inPath);
}

// The pid file, the rootDSE file and the mdb database live in inFolder. The access rules let an
// anonymous bind check userPassword but never read it, while everything else is readable by all.
std::string Configuration(const std::string& inFolder, const std::string& inCertificate,
                          const std::string& inKey)
{
    return "include /etc/ldap/schema/core.schema\n"
           "include /etc/ldap/schema/cosine.schema\n"
           "include /etc/ldap/schema/inetorgperson.schema\n"
           "include "
           + inFolder + "/ad.schema\n" + "pidfile " + inFolder + "/slapd.pid\n" + "rootDSE " + inFolder
           + "/root.ldif\n"
             "modulepath /usr/lib/ldap\n"
             "moduleload back_mdb\n"
             "TLSCertificateFile "
           + inCertificate + "\nTLSCertificateKeyFile " + inKey
           + "\n"
             "database mdb\n"
             "suffix \"dc=corp,dc=example\"\n"
             "directory "
           + inFolder
           + "/db\n"
             "maxsize 1048576\n"
             "access to attrs=userPassword by anonymous auth by * none\n"
             "access to * by * read\n";
}

pid_t Spawn(const std::vector<std::string>& inArguments)
{
    // argv points into the buffers of this vector, which must outlive posix_spawn below.
    std::vector<std::string> arguments = CommandEndingWithTheTest(inArguments);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only descriptors 0 to 2; descriptors of the test above them are closed for
    // it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does no PATH search, hence the full paths in kSlapd
    // and kSlapadd.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + inArguments[0] + ": " + std::strerror(spawned));
    return pid;
}

bool Accepts(unsigned short inPort)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(inPort);
    // A connect succeeds only while something listens on the port; the socket is closed again at
    // once.
    const bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(client);
    return connected;
}

}  // namespace

LdapTestServer::LdapTestServer(const LdapTestServerOptions& inOptions)
{
    const std::string folder = mFolder.Path();
    WebServiceStandIn::Certificate certificate;
    // With an intermediate, tests must trust the root; a self-signed certificate is its own
    // authority.
    if (inOptions.certificateViaIntermediate) {
        const WebServiceStandIn::IssuedCertificate issued =
            WebServiceStandIn::MakeCertificateViaIntermediate(folder, inOptions.certificateHosts);
        certificate = {issued.certificateFile, issued.keyFile};
        mCertificateFile = issued.rootFile;
    } else {
        certificate = WebServiceStandIn::MakeCertificate(folder, inOptions.certificateHosts);
        mCertificateFile = certificate.certificateFile;
    }
    Write(folder + "/ad.schema", kSchema);
    Write(folder + "/root.ldif", std::string("dn:\ndefaultNamingContext: ") + kBaseDN + "\n");
    Write(folder + "/slapd.conf", Configuration(folder, certificate.certificateFile, certificate.keyFile));
    // Fails if db already exists; slapadd and slapd both use this folder through the directory
    // line of the configuration.
    if (mkdir((folder + "/db").c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the directory's database folder");
    int status = 0;
    // slapadd must finish successfully before slapd starts, because slapd serves the database it
    // writes.
    const pid_t load =
        Spawn({kSlapadd, "-q", "-f", folder + "/slapd.conf", "-l", TRAVOK_LDAP_TEST_DIRECTORY});
    if (waitpid(load, &status, 0) != load || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("slapadd could not load the test directory");
    // The ports are free when picked, but another program may take one before slapd binds it; slapd
    // then ends at once (silently at -d 0), and starts again on two others.
    for (int attempt = 0; attempt < kLdapServerStartAttempts; ++attempt)
        if (StartOnFreePorts(folder))
            return;
    // Reached only after all five attempts saw slapd end early.
    throw std::runtime_error("slapd did not start on free ports");
}

bool LdapTestServer::StartOnFreePorts(const std::string& inFolder)
{
    // The ports are stored before the start, so Port and TlsPort report them once it succeeds.
    mPort = ClosedLoopbackPort();
    mTlsPort = ClosedLoopbackPort();
    const std::string urls =
        "ldap://127.0.0.1:" + std::to_string(mPort) + "/ ldaps://127.0.0.1:" + std::to_string(mTlsPort) + "/";
    // -d keeps slapd in the foreground, as our child.
    mPid = Spawn({kSlapd, "-d", "0", "-f", inFolder + "/slapd.conf", "-h", urls});
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLdapServerStartMilliseconds);
    int status = 0;
    for (;;) {
        // WNOHANG reaps an ended slapd without waiting; mPid is cleared so that Stop does not
        // signal a reaped pid.
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
            mPid = -1;
            return false;
        }
        // The server counts as ready only when both the plain and the TLS listener accept
        // connections.
        if (Accepts(mPort) && Accepts(mTlsPort))
            return true;
        if (std::chrono::steady_clock::now() > deadline) {
            // Stopped before throwing: the destructor does not run for a constructor that throws.
            Stop();
            throw std::runtime_error("slapd did not start in time (its reasons are on stderr)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Also the path that ends a paused server, since Stop sends SIGCONT first.
LdapTestServer::~LdapTestServer()
{
    Stop();
}

// Returns once every thread of the server has stopped.
void LdapTestServer::Pause()
{
    // SIGSTOP takes effect asynchronously, so each thread's stat line in /proc is polled until its
    // state is T. For example, "1234 (slapd) T 1 ..." has ')' at end and 'T' at end + 2; rfind
    // copes with a ')' inside the name. After 500 rounds of 2 ms it returns anyway.
    kill(mPid, SIGSTOP);
    const std::string tasks = "/proc/" + std::to_string(mPid) + "/task";
    for (int i = 0; i < 500; ++i) {
        bool stopped = true;
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t end = line.rfind(')');
            stopped = stopped && end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T';
        }
        if (stopped)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Undoes Pause; a server that is already running is unaffected.
void LdapTestServer::Resume()
{
    kill(mPid, SIGCONT);
}

void LdapTestServer::Stop()
{
    if (mPid <= 0)
        return;
    // A stopped process acts on SIGTERM only once it is continued, so SIGCONT comes first in case
    // Pause was called.
    kill(mPid, SIGCONT);
    kill(mPid, SIGTERM);
    // Waits up to 5 s for the child to end.
    EndChildProcess(mPid, std::chrono::seconds(5));
    mPid = -1;
}

}  // namespace travok::testing
