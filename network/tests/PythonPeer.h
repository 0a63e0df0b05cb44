#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A test peer written in Python (a script of network/tests/peers), run by Debian's interpreter,
// whose modules (websockets, dnslib) the other interpreters on PATH may lack. The script prints one
// line of "name=port" pairs once it listens and runs until its standard input closes, which the
// destructor does.
class PythonPeer {
public:
    PythonPeer(const std::string& inScript, const std::vector<std::string>& inArguments = {});
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    // The port the script printed under that name; throws when it printed none.
    int Port(const std::string& inName) const;

private:
    void Stop();

    pid_t mPid = -1;
    int mStdin = -1;
    std::map<std::string, int> mPorts;
};
