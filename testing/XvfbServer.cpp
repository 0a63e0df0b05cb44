#include "testing/XvfbServer.h"

#include "testing/CommandEndingWithTheTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace travok::testing {

XvfbServer::XvfbServer(const std::vector<std::string>& inArguments)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        return;
    // Xvfb picks a free display number and writes it to the descriptor given once it takes clients.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // No reset when a test's last client leaves (a client it refused, too): a client that connects
    // while the server resets is taken and then never read from, and waits for ever.
    std::vector<std::string> texts = {"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp",
                                      "-noreset",      "-screen",    "0", "320x240x24"};
    texts.insert(texts.end(), inArguments.begin(), inArguments.end());
    std::vector<std::string> command = CommandEndingWithTheTest(texts);
    std::vector<char*> arguments;
    for (std::string& argument : command)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    const bool started =
        posix_spawn(&mServer, arguments.front(), &actions, nullptr, arguments.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (!started) {
        mServer = -1;
        close(ready[0]);
        return;
    }
    std::string number;
    pollfd wait = {ready[0], POLLIN, 0};
    char text[16];
    ssize_t length = 0;
    while (poll(&wait, 1, 30000) == 1 && (length = read(ready[0], text, sizeof text)) > 0)
        number.append(text, size_t(length));
    close(ready[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (!number.empty())
        mDisplay = ":" + number;
}

XvfbServer::~XvfbServer()
{
    Stop();
    ReleaseDisplayNumber();
}

void XvfbServer::Stop()
{
    if (mServer <= 0)
        return;
    // Ended as a running server is, so that it takes its socket and lock file away (also when the
    // test stopped it).
    kill(mServer, SIGTERM);
    kill(mServer, SIGCONT);
    for (int waited = 0; waited < 1000; ++waited) {
        if (waitpid(mServer, nullptr, WNOHANG) == mServer) {
            mServer = -1;
            return;
        }
        usleep(10000);
    }
    Kill();
}

std::string XvfbServer::SocketPath() const
{
    return mDisplay.empty() ? std::string() : "/tmp/.X11-unix/X" + mDisplay.substr(1);
}

// An X server takes the first number whose sockets it can make: the abstract one of its network
// namespace, and the file, which it replaces. A socket bound without listening takes the abstract
// name, a folder the file's (it cannot be replaced); a client's connection to either is refused.
void XvfbServer::HoldDisplayNumber()
{
    const std::string path = SocketPath();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 < sizeof address.sun_path) {
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        mAbstractHold = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        if (mAbstractHold >= 0 && bind(mAbstractHold, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            close(mAbstractHold);
            mAbstractHold = -1;
        }
    }
    unlink(path.c_str());
    mHoldsSocketPath = mkdir(path.c_str(), 0) == 0;
}

void XvfbServer::ReleaseDisplayNumber()
{
    if (mAbstractHold >= 0)
        close(mAbstractHold);
    mAbstractHold = -1;
    if (mHoldsSocketPath)
        rmdir(SocketPath().c_str());
    mHoldsSocketPath = false;
}

// The test's own connection to the server, with the cookie it is to present.
struct XvfbServer::ConnectionOfTheTest {
    explicit ConnectionOfTheTest(const XvfbServer& inServer)
    {
        std::string name = "MIT-MAGIC-COOKIE-1";
        std::string cookie = inServer.mCookie;
        xcb_auth_info_t proof = {int(name.size()), name.data(), int(cookie.size()), cookie.data()};
        connection = xcb_connect_to_display_with_auth_info(inServer.mDisplay.c_str(),
                                                           cookie.empty() ? nullptr : &proof, nullptr);
    }
    ~ConnectionOfTheTest() { xcb_disconnect(connection); }
    bool Usable() const { return xcb_connection_has_error(connection) == 0; }

    xcb_connection_t* connection;
};

namespace {

// The first top-level window that shows; XCB_NONE when none does.
xcb_window_t ShownWindow(xcb_connection_t* inConnection, xcb_window_t inRoot)
{
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(inConnection, xcb_query_tree(inConnection, inRoot), nullptr);
    if (!tree)
        return XCB_NONE;
    xcb_window_t shown = XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && shown == XCB_NONE; ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            inConnection, xcb_get_window_attributes(inConnection, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            shown = children[i];
        free(attributes);
    }
    free(tree);
    return shown;
}

bool ShowsAWindow(xcb_connection_t* inConnection, xcb_window_t inRoot)
{
    return ShownWindow(inConnection, inRoot) != XCB_NONE;
}

}  // namespace

bool XvfbServer::WaitForAShownWindow(int inSeconds) const
{
    const ConnectionOfTheTest test(*this);
    xcb_connection_t* connection = test.connection;
    bool shown = false;
    if (test.Usable()) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(inSeconds);
        while (!(shown = ShowsAWindow(connection, root)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return shown;
}

bool XvfbServer::PressKeyInShownWindow(int inKeyCode, int inModifiers) const
{
    const ConnectionOfTheTest test(*this);
    xcb_connection_t* connection = test.connection;
    bool pressed = false;
    if (test.Usable()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = ShownWindow(connection, screen->root);
        pressed = window != XCB_NONE;
        for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t key = {};
            key.response_type = type;
            key.detail = xcb_keycode_t(inKeyCode);
            key.time = XCB_CURRENT_TIME;
            key.root = screen->root;
            key.event = window;
            key.child = XCB_NONE;
            key.state = uint16_t(inModifiers);
            key.same_screen = 1;
            if (pressed)
                xcb_send_event(connection, 0, window,
                               type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                               reinterpret_cast<const char*>(&key));
        }
        xcb_flush(connection);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    return pressed;
}

void XvfbServer::Kill()
{
    if (mServer <= 0)
        return;
    kill(mServer, SIGKILL);
    waitpid(mServer, nullptr, 0);
    mServer = -1;
    // What a killed server cannot take away itself; its number stays held.
    if (!mDisplay.empty()) {
        HoldDisplayNumber();
        unlink(("/tmp/.X" + mDisplay.substr(1) + "-lock").c_str());
    }
}

}  // namespace travok::testing
