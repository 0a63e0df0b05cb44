#pragma once

#include "testing/TemporaryFolder.h"

#include <sys/types.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The mail server of the tests (smtp_peer.py beside this file) as a child process on 127.0.0.1.
struct SmtpPeerOptions {
    std::string tls = "none";  // "none", "starttls" or "implicit"
    std::string user;          // a server with a user requires the log-in
    std::string password;
    bool hang = false;           // listen, but never accept
    std::string mechanism = {};  // the only log-in method offered ("PLAIN" or "LOGIN"); empty: both
};

class SmtpPeer {
public:
    explicit SmtpPeer(const SmtpPeerOptions& inOptions = {});
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    int Port() const { return mPort; }
    // What Python's email package read from the n-th accepted message (from 1); waits a little
    // for it, and answers null when there is none.
    nlohmann::json Message(int inNumber) const;
    std::string RawMessage(int inNumber) const;
    int MessageCount() const;
    // The lines of events.log: "EHLO host", "EHLO host tls", "AUTH PLAIN bob accepted", "MAIL ...", ...
    std::vector<std::string> Events() const;

    // What Python's email package reads from a message file.
    static nlohmann::json Summarize(const std::string& inFile);

private:
    travok::testing::TemporaryFolder mFolder{"smtp-peer"};
    pid_t mPid = -1;
    int mPort = 0;
};
