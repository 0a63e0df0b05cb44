#pragma once

#include "testing/TemporaryFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace travok::testing {

class PythonScript;

// testing/ftp_script_peer.py as a child process: an FTP server on 127.0.0.1 and a free port that
// answers the commands its script names as the script says (out of order, without data, ...) and
// the others plainly. The script is JSON; the top of the Python file describes it.
class FtpScriptPeer {
public:
    explicit FtpScriptPeer(const std::string& script);
    ~FtpScriptPeer();
    FtpScriptPeer(const FtpScriptPeer&) = delete;
    FtpScriptPeer& operator=(const FtpScriptPeer&) = delete;

    unsigned short Port() const { return mPort; }
    // The command lines it received so far, in order (each is written down before its answer).
    std::vector<std::string> Commands() const;

private:
    TemporaryFolder mFolder{"ftp-script-peer"};
    std::unique_ptr<PythonScript> mScript;
    unsigned short mPort = 0;
};

}  // namespace travok::testing
