#pragma once

#include "testing/PythonScript.h"
#include "testing/TemporaryFolder.h"

#include <memory>
#include <string>
#include <vector>

// smtp_script_peer.py beside this file as a child process: an SMTP server on 127.0.0.1 and a free
// port that answers the commands its script names as the script says (early, mixed, endless or
// trickling replies) and the others plainly. The script is JSON; the top of the Python file
// describes it.
class SmtpScriptPeer {
public:
    explicit SmtpScriptPeer(const std::string& inScript);
    SmtpScriptPeer(const SmtpScriptPeer&) = delete;
    SmtpScriptPeer& operator=(const SmtpScriptPeer&) = delete;

    int Port() const { return mPort; }
    // The command lines it received so far, in order; "." for each end of a message's data.
    std::vector<std::string> Commands() const;

private:
    travok::testing::TemporaryFolder mFolder{"smtp-script-peer"};
    std::unique_ptr<travok::testing::PythonScript> mScript;
    int mPort = 0;
};
