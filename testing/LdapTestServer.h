#pragma once

#include "testing/TemporaryFolder.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace travok::testing {

struct LdapTestServerOptions {
    std::vector<std::string> certificateHosts{"127.0.0.1", "localhost"};
    // The certificate issued by an intermediate authority under a root, and sent with the
    // intermediate's; else self-signed.
    bool certificateViaIntermediate = false;
};

// A directory server for tests: Debian's slapd on 127.0.0.1, plain LDAP (with StartTLS) and LDAP
// over TLS on free ports, with a certificate for the options' hosts, and a small directory under
// dc=corp,dc=example (ldap_test_directory.ldif); the root entry names it as its
// defaultNamingContext. The destructor stops it.
class LdapTestServer {
public:
    static constexpr const char* kBaseDN = "dc=corp,dc=example";
    static constexpr const char* kUserDN = "cn=John Doe,ou=People,dc=corp,dc=example";
    static constexpr const char* kUserPassword = "secret1";

    explicit LdapTestServer(const LdapTestServerOptions& inOptions = {});
    ~LdapTestServer();
    LdapTestServer(const LdapTestServer&) = delete;
    LdapTestServer& operator=(const LdapTestServer&) = delete;

    unsigned short Port() const { return mPort; }
    unsigned short TlsPort() const { return mTlsPort; }
    pid_t Pid() const { return mPid; }
    // The authority to trust: the server's certificate itself, or the root above its intermediate.
    const std::string& CertificateFile() const { return mCertificateFile; }
    // Stops and resumes the server's process, to make it an unresponsive peer.
    void Pause();
    void Resume();

private:
    // Starts slapd on two ports free a moment before: false when it ended, as it does when one was
    // taken meanwhile.
    bool StartOnFreePorts(const std::string& inFolder);
    void Stop();

    TemporaryFolder mFolder{"travok-slapd"};
    std::string mCertificateFile;
    unsigned short mPort = 0;
    unsigned short mTlsPort = 0;
    pid_t mPid = -1;
};

}  // namespace travok::testing
