#pragma once

template <class Socket>
class TravokHTTPServer;

// The object that owns a server's routes: the server asks it to register them on every engine it
// creates. The server holds it through TravokHTTPServerConfig::mImpl.
template <class Socket>
class RouteProvider {
public:
    virtual ~RouteProvider() = default;
    virtual void AssignRequestHandlers(TravokHTTPServer<Socket>& server) = 0;
};
