#pragma once

// Receives the protocol trail of an FTP connection, one line at a time (a password never appears:
// the line that sends it reads "PASS ********"). Attached with AddLog and detached with RemoveLog
// of the connection, which does not own it.
class GNFtpConnectionLog {
public:
    virtual ~GNFtpConnectionLog() = default;
    // inLine is valid during the call only. Runs on the thread of the connection's operation.
    virtual void OnLine(const char* inLine) = 0;
};
