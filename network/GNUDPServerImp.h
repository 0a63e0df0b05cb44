#pragma once

class GNetworkMessage;

// What the library's user implements to answer ring messages that reach a server.
class GNUDPServerListener {
public:
    virtual ~GNUDPServerListener() = default;
    // Fills the reply; true sends it back to the request's sender.
    virtual bool OnRequest(const GNetworkMessage& inRequest, GNetworkMessage& outReply) = 0;
};

// A UDP server that answers ring messages. It has no thread: its owner calls ProcessEvents
// repeatedly while it is to answer, and the listener runs inside those calls.
class GNUDPServerImp {
public:
    virtual ~GNUDPServerImp() = default;
    // Listens on the port (0: any free port); true when listening.
    virtual bool Start(int inPort) = 0;
    virtual void Stop() = 0;
    virtual void ProcessEvents() = 0;
};
