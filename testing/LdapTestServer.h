#pragma once

#include "testing/TemporaryFolder.h"

#include <sys/types.h>

#include <string>

namespace travok::testing {

// A directory server for tests: Debian's slapd on 127.0.0.1, plain LDAP (with StartTLS) and LDAP
// over TLS on free ports, with a self-signed certificate for 127.0.0.1 and a small directory under
// dc=corp,dc=example (ldap_test_directory.ldif); the root entry names it as its
// defaultNamingContext. The destructor stops it.
class LdapTestServer {
public:
    static constexpr const char* kBaseDN = "dc=corp,dc=example";
    static constexpr const char* kUserDN = "cn=John Doe,ou=People,dc=corp,dc=example";
    static constexpr const char* kUserPassword = "secret1";

    LdapTestServer();
    ~LdapTestServer();
    LdapTestServer(const LdapTestServer&) = delete;
    LdapTestServer& operator=(const LdapTestServer&) = delete;

    unsigned short Port() const { return mPort; }
    unsigned short TlsPort() const { return mTlsPort; }
    pid_t Pid() const { return mPid; }
    // The server's certificate, its own authority.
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
