#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace travok::testing {

// A real X server (Xvfb, no TCP) on a display number it picks itself, for tests that need a display or
// one that goes away. Ended with the object, or with the test process when that dies first.
class XvfbServer {
public:
    // Display() is empty when Xvfb is missing or did not start. inArguments go to Xvfb besides its own
    // ("-auth", a file, ...).
    explicit XvfbServer(const std::vector<std::string>& inArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":<number>".
    const std::string& Display() const { return mDisplay; }
    // The server's local socket, "/tmp/.X11-unix/X<number>".
    std::string SocketPath() const;
    pid_t Pid() const { return mServer; }
    // The MIT-MAGIC-COOKIE-1 that the test's own connections below present (a server started with
    // "-auth" lets in only those that present its cookie); none by default.
    void PresentCookie(const std::string& inCookie) { mCookie = inCookie; }
    // Waits until a client shows a window on the server (a top-level window mapped); false when none
    // shows within inSeconds.
    bool WaitForAShownWindow(int inSeconds) const;
    // Ends the server as a server is ended (SIGTERM), and waits for its end.
    void Stop();
    // Sends a press and a release of the key (an X key code: 9 is Escape, 39 "s") to the first shown
    // top-level window, as the keyboard would, with the modifiers held (an X state mask: 8 is Alt);
    // false when no window shows.
    bool PressKeyInShownWindow(int inKeyCode, int inModifiers = 0) const;
    // Ends the server at once (SIGKILL), as a server that dies under its clients. Its display number
    // stays taken until the object ends: a client that tries it meanwhile is refused, never let in by
    // the server of another test that took the number (X servers take the lowest free one).
    void Kill();

private:
    struct ConnectionOfTheTest;

    void HoldDisplayNumber();
    void ReleaseDisplayNumber();

    pid_t mServer = -1;
    std::string mDisplay;
    std::string mCookie;
    int mAbstractHold = -1;
    bool mHoldsSocketPath = false;
};

}  // namespace travok::testing
