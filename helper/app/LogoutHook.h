#pragma once

#include <functional>

// The user's logout reaches the helper as SIGTERM (what the session sends its programs before it
// ends) or as the session manager's quit; Ctrl-C (SIGINT) and a closed terminal (SIGHUP) end it the
// same way. Each runs the one stored handler on the main thread.

// Stores the handler and, on the first call with an application object present, starts listening
// for SIGTERM, and for SIGINT and SIGHUP unless they were ignored when the program started. An empty handler
// changes nothing. Returns the stored function (null before any).
std::function<void()>* SetLogoutHandler(std::function<void()> handler);

// Runs the stored handler, when there is one.
void OnLogoutContinued();

// The hook as an object: it keeps a copy of its handler and starts listening as SetLogoutHandler
// does, but a logout runs the handler stored by SetLogoutHandler, not this copy.
class LogoutNotifier {
public:
    explicit LogoutNotifier(const std::function<void()>& inHandler);

    const std::function<void()>& Handler() const { return mHandler; }

private:
    std::function<void()> mHandler;
};
