#pragma once

#include <sys/types.h>

#include <string>

namespace travok::testing {

// Whether a data connection must resume a TLS session of the log-on (else 425), and how the server
// hands out its TLS 1.3 session tickets then.
enum class FtpSessionReuse {
    kNotRequired,
    // On the control connection only, each good for any number of data connections (ProFTPD hands
    // out none on an upload's data connection).
    kReusableTickets,
    // Each resumes one connection only, and each data connection brings a new one.
    kSingleUseTickets,
};

struct FtpTestServerOptions {
    std::string home;  // the account's folder (must exist)
    std::string user = "tester";
    std::string password = "secret";
    std::string certificateFile;  // with keyFile: the server speaks TLS (AUTH TLS, or implicit)
    std::string keyFile;
    bool implicitTls = false;
    FtpSessionReuse sessionReuse = FtpSessionReuse::kNotRequired;
    std::string banner;                // the greeting's text; empty: pyftpdlib's own
    unsigned long bytesPerSecond = 0;  // data connections, each way; 0: unlimited
    bool verbose = false;              // pyftpdlib's log on stderr
};

// An FTP server for tests: testing/ftp_test_server.py (pyftpdlib) as a child process on 127.0.0.1
// and a free port. The destructor stops it.
class FtpTestServer {
public:
    explicit FtpTestServer(const FtpTestServerOptions& options);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    unsigned short Port() const { return mPort; }
    const FtpTestServerOptions& Options() const { return mOptions; }

private:
    void Stop();

    FtpTestServerOptions mOptions;
    pid_t mPid = -1;
    int mStdin = -1;  // the server ends when this closes
    unsigned short mPort = 0;
};

// A port of 127.0.0.1 on which nothing listens (bound once, then released).
unsigned short ClosedLoopbackPort();

}  // namespace travok::testing
