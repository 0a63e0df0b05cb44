/*
 * Fakes an X server that refuses every client. The constructor tries display numbers from 640
 * upward until every listener for one binds, then starts a thread that polls those listeners
 * together with a stop pipe. For each accepted client, the thread reads the 12-byte setup head and
 * then the authorization name and data. It stores the unpadded name and data under the mutex and
 * sends back a Failed reply that carries the reason. The destructor writes to the stop pipe and
 * joins the thread before closing any listener, so the thread never polls a closed descriptor.
 */
#include "testing/RefusingX11Display.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace travok::testing {

namespace {

// Display numbers far above those of real X servers and of Xvfb's own picks.
constexpr int kFirstNumber = 640;
constexpr int kNumbersTried = 300;
constexpr int kClientWaitMilliseconds = 5000;

// Returns a listening socket, or -1 with errno as the failing call left it. errno is saved across
// close so that Listen can tell EADDRINUSE from other failures.
int BoundListener(int inFamily, const sockaddr* inAddress, socklen_t inLength)
{
    const int listener = socket(inFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    if (inFamily == AF_INET6) {
        const int only = 1;
        // Limits this socket to IPv6; the IPv4 addresses get listeners of their own.
        setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    if (bind(listener, inAddress, inLength) != 0 || listen(listener, 16) != 0) {
        const int error = errno;
        close(listener);
        errno = error;
        return -1;
    }
    return listener;
}

int ListenOnAbstractSocket(const std::string& inPath)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero from the value-initialisation, which makes the name abstract. The
    // length counts the family, that zero byte and the path, with no trailing zero:
    // "/tmp/.X11-unix/X640" (19 bytes) gives 2 + 1 + 19 = 22.
    std::memcpy(address.sun_path + 1, inPath.data(), inPath.size());
    return BoundListener(AF_UNIX, reinterpret_cast<const sockaddr*>(&address),
                         socklen_t(offsetof(sockaddr_un, sun_path) + 1 + inPath.size()));
}

int ListenOnIPv4(const char* inAddress, unsigned short inPort)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(inPort);
    inet_pton(AF_INET, inAddress, &address.sin_addr);
    return BoundListener(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int ListenOnIPv6Loopback(unsigned short inPort)
{
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(inPort);
    address.sin6_addr = in6addr_loopback;
    return BoundListener(AF_INET6, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Reads exactly inLength bytes, each part within the client's wait.
bool ReadAll(int inClient, std::string& outBytes, size_t inLength)
{
    // Each poll waits up to 5 s for the next part, so the wait applies per part, not to the whole.
    // A timeout, an error or a closed stream (recv 0) returns false with outBytes only partly
    // filled.
    outBytes.assign(inLength, '\0');
    for (size_t read = 0; read < inLength;) {
        pollfd ready = {inClient, POLLIN, 0};
        if (poll(&ready, 1, kClientWaitMilliseconds) != 1)
            return false;
        const ssize_t part = recv(inClient, outBytes.data() + read, inLength - read, 0);
        if (part <= 0)
            return false;
        read += size_t(part);
    }
    return true;
}

size_t Padded(size_t inLength)
{
    // Rounds up to the X protocol's 4-byte unit: 0 gives 0, 5 gives 8, 8 gives 8.
    return (inLength + 3) / 4 * 4;
}

// A CARD16 in the byte order the client chose ('l' little, 'B' big).
unsigned Card16(char inOrder, const std::string& inBytes, size_t inAt)
{
    const auto first = static_cast<unsigned char>(inBytes[inAt]);
    const auto second = static_cast<unsigned char>(inBytes[inAt + 1]);
    // Bytes 0x12 0x34 give 0x3412 for 'l' and 0x1234 for 'B'.
    return inOrder == 'l' ? first | second << 8 : first << 8 | second;
}

void AppendCard16(char inOrder, std::string& ioBytes, unsigned inValue)
{
    const char low = char(inValue & 0xFF);
    const char high = char((inValue >> 8) & 0xFF);
    // Only the low 16 bits of inValue are written.
    ioBytes += inOrder == 'l' ? low : high;
    ioBytes += inOrder == 'l' ? high : low;
}

}  // namespace

// The reason is cut to 255 bytes because its length travels in one byte of the reply. The first
// number whose listeners all bind wins; without one, or without a stop pipe, no serving thread
// starts.
RefusingX11Display::RefusingX11Display(const std::string& inReason) : mReason(inReason.substr(0, 255))
{
    for (int number = kFirstNumber; number < kFirstNumber + kNumbersTried && mNumber.empty(); ++number)
        if (Listen(number))
            mNumber = std::to_string(number);
    if (mNumber.empty() || pipe2(mStop, O_CLOEXEC) != 0)
        return;
    mServer = std::thread([this] { Serve(); });
}

RefusingX11Display::~RefusingX11Display()
{
    // The byte makes the stop pipe readable, which ends Serve's loop; the join comes before the
    // listeners close below.
    if (mServer.joinable()) {
        (void)!write(mStop[1], "x", 1);
        mServer.join();
    }
    for (const int descriptor : mListeners)
        close(descriptor);
    // Entries stay -1 when no number was found, since pipe2 is then never called.
    for (const int descriptor : mStop)
        if (descriptor >= 0)
            close(descriptor);
}

bool RefusingX11Display::Listen(int inNumber)
{
    const std::string digits = std::to_string(inNumber);
    // A socket file or lock file of that number means another server may own it, so the number is
    // skipped even if the binds would succeed.
    if (access(("/tmp/.X11-unix/X" + digits).c_str(), F_OK) == 0
        || access(("/tmp/.X" + digits + "-lock").c_str(), F_OK) == 0)
        return false;
    // 640 gives port 6640; the highest number tried, 939, gives 6939, within unsigned short.
    const auto port = static_cast<unsigned short>(6000 + inNumber);
    std::vector<int> listeners = {ListenOnAbstractSocket("/tmp/.X11-unix/X" + digits)};
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.1.1"})
        listeners.push_back(ListenOnIPv4(address, port));
    const int ipv6 = ListenOnIPv6Loopback(port);
    // A machine without IPv6 has no [::1]; a port taken there is no free number.
    const bool ipv6Taken = ipv6 < 0 && errno == EADDRINUSE;
    // A number counts as free only when the abstract socket and all three IPv4 listeners bound,
    // and IPv6 either bound or failed for a reason other than EADDRINUSE.
    bool free = !ipv6Taken;
    for (const int listener : listeners)
        free = free && listener >= 0;
    // The IPv6 socket joins the list only when it bound, so on a rejected number it is closed with
    // the rest.
    if (ipv6 >= 0)
        listeners.push_back(ipv6);
    if (!free) {
        for (const int listener : listeners)
            if (listener >= 0)
                close(listener);
        return false;
    }
    mListeners = listeners;
    mIPv6 = ipv6 >= 0;
    return true;
}

void RefusingX11Display::Serve()
{
    std::vector<pollfd> ready;
    for (const int listener : mListeners)
        ready.push_back({listener, POLLIN, 0});
    // The stop pipe goes last, where ready.back() finds it.
    ready.push_back({mStop[0], POLLIN, 0});
    for (;;) {
        // An interrupted poll does not end serving; any other poll error ends the thread for good.
        if (poll(ready.data(), ready.size(), -1) < 0 && errno != EINTR)
            return;
        // Any event on the stop pipe, hangup included, ends serving before more clients are
        // accepted.
        if (ready.back().revents != 0)
            return;
        // i + 1 keeps the stop pipe out. Clients are handled one at a time on this thread, so a
        // stalled client delays the others by up to 5 s per read.
        for (size_t i = 0; i + 1 < ready.size(); ++i) {
            if (!(ready[i].revents & POLLIN))
                continue;
            // A failed accept is ignored and polling resumes.
            const int client = accept4(ready[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Refuse(client);
                close(client);
            }
        }
    }
}

void RefusingX11Display::Refuse(int inClient)
{
    // byte order, unused, protocol major and minor, name length, data length, unused
    std::string head;
    // Anything but 'l' or 'B' as the first byte is dropped with no reply and no record.
    if (!ReadAll(inClient, head, 12) || (head[0] != 'l' && head[0] != 'B'))
        return;
    const char order = head[0];
    const size_t nameLength = Card16(order, head, 6);
    const size_t dataLength = Card16(order, head, 8);
    std::string name;
    std::string data;
    // The padded lengths are read so that nothing of the setup is left unread: an 18-byte name
    // such as "MIT-MAGIC-COOKIE-1" reads 20 bytes, and a 16-byte cookie reads 16.
    if (!ReadAll(inClient, name, Padded(nameLength)) || !ReadAll(inClient, data, Padded(dataLength)))
        return;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        // A record is made only after the whole setup arrived, so a client that stops midway
        // leaves no entry. The padding is cut off here.
        mPresented.push_back({name.substr(0, nameLength), data.substr(0, dataLength)});
    }
    // Byte 0 (0, Failed) and byte 1 (the reason's length), then protocol 11.0, then the length of
    // what follows in 4-byte units. The default 19-byte reason pads to 20, giving a length of 5
    // and a 28-byte reply.
    std::string answer = {'\0', char(mReason.size())};
    AppendCard16(order, answer, 11);
    AppendCard16(order, answer, 0);
    AppendCard16(order, answer, unsigned(Padded(mReason.size()) / 4));
    answer += mReason;
    answer.append(Padded(mReason.size()) - mReason.size(), '\0');
    // A short or failed send skips the shutdown. MSG_NOSIGNAL keeps a client that already closed
    // from raising SIGPIPE in the test process.
    if (send(inClient, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size()))
        return;
    // The client reads the answer before it lets go of the connection.
    shutdown(inClient, SHUT_WR);
    std::string rest;
    // Returns when the client closes (recv 0), sends a byte, or after 5 s; only then does Serve
    // close the socket.
    ReadAll(inClient, rest, 1);
}

// Returns a copy taken under the lock, so the caller reads it while the thread keeps appending.
std::vector<PresentedProof> RefusingX11Display::Presented() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mPresented;
}

void RefusingX11Display::Forget()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    // Connections after this call are recorded into an empty list.
    mPresented.clear();
}

}  // namespace travok::testing
