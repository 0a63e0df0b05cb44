/*
 * Bounds each exchange with a display by one deadline: DisplayWait fixes, when it is made, the
 * moment to note the wait and the moment it ends. Connect, Send and Receive each fall back on
 * WaitForSocket, which polls until the socket is ready or the end comes, telling the wait once
 * through the patience's callback. DisplayWaitNote lets several waits share a single line on
 * standard error.
 */
#include "helper/crashsettings/DisplayPatience.h"

#include "helper/crashsettings/BoundedStandardOutput.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <thread>

// Both moments count from construction, so every call on one wait shares one budget (30 seconds by
// default) rather than each call getting its own.
DisplayWait::DisplayWait(const DisplayPatience& inPatience, const QString& inWhat)
    : mPatience(inPatience),
      mWhat(inWhat),
      mNoteAt(Clock::now() + inPatience.noteAfter),
      mEnd(Clock::now() + inPatience.answer)
{}

void DisplayWait::TellWhenDue(Clock::time_point inNow)
{
    // mTold keeps the note to once per wait.
    if (mTold || inNow < mNoteAt)
        return;
    mTold = true;
    if (mPatience.tellWaiting)
        mPatience.tellWaiting(
            QStringLiteral("waiting for %1 to answer, up to %2 seconds")
                .arg(mWhat)
                .arg(std::chrono::duration_cast<std::chrono::seconds>(mPatience.answer).count()));
}

bool DisplayWait::WaitForSocket(int inSocket, short inEvents)
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        TellWhenDue(now);
        if (now >= mEnd)
            return false;
        // Before the note, poll wakes at the note's time so it can be told; after, only at the
        // end. Example: 1 s in, with the note at 3 s and the end at 30 s, poll waits about 2001
        // ms.
        const Clock::time_point wakeUp = mTold ? mEnd : std::min(mEnd, mNoteAt);
        // The added millisecond keeps truncation from waking poll just before the deadline and
        // spinning with a zero timeout.
        const auto milliseconds =
            std::max<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(wakeUp - now).count(),
                                0)
            + 1;
        pollfd ready = {inSocket, inEvents, 0};
        const int result = ::poll(&ready, 1, int(milliseconds));
        // POLLHUP counts as ready so the following recv or send sees the peer's end itself;
        // POLLERR or POLLNVAL fail at once.
        if (result > 0)
            return (ready.revents & (inEvents | POLLHUP)) != 0 && !(ready.revents & (POLLERR | POLLNVAL));
        // A timeout (0) or EINTR loops, so the note and the end are checked again.
        if (result < 0 && errno != EINTR)
            return false;
    }
}

bool DisplayWait::Connect(int inSocket, const void* inAddress, unsigned inAddressLength)
{
    for (;;) {
        if (::connect(inSocket, static_cast<const sockaddr*>(inAddress), inAddressLength) == 0)
            return true;
        // A pending non-blocking connect is finished once writable; SO_ERROR then tells whether it
        // succeeded.
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t length = sizeof error;
            return WaitForSocket(inSocket, POLLOUT)
                   && ::getsockopt(inSocket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        // A local listener whose queue is full: it is there, but not taking connections yet.
        if (errno != EAGAIN && errno != EINTR)
            return false;
        const Clock::time_point now = Clock::now();
        TellWhenDue(now);
        if (now >= mEnd)
            return false;
        // A full listen queue gives poll nothing to wait on, so connecting is retried every 20 ms
        // until the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool DisplayWait::Receive(int inSocket, void* outBytes, size_t inLength)
{
    auto* bytes = static_cast<char*>(outBytes);
    for (size_t received = 0; received < inLength;) {
        // MSG_DONTWAIT keeps each call from blocking whatever the socket's flags, so all waiting
        // happens under the deadline; a 0 return means the peer closed.
        const ssize_t part = ::recv(inSocket, bytes + received, inLength - received, MSG_DONTWAIT);
        if (part > 0)
            received += size_t(part);
        else if (part == 0 || (errno != EAGAIN && errno != EINTR) || !WaitForSocket(inSocket, POLLIN))
            return false;
    }
    return true;
}

bool DisplayWait::Send(int inSocket, const void* inBytes, size_t inLength)
{
    const auto* bytes = static_cast<const char*>(inBytes);
    for (size_t sent = 0; sent < inLength;) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        const ssize_t part = ::send(inSocket, bytes + sent, inLength - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (part > 0)
            sent += size_t(part);
        else if (part == 0 || (errno != EAGAIN && errno != EINTR) || !WaitForSocket(inSocket, POLLOUT))
            return false;
    }
    return true;
}

void DisplayWaitNote::operator()(const QString& inText)
{
    // exchange keeps the note to one line even when two threads call at once.
    if (mTold.exchange(true))
        return;
    SayOnStderr(QByteArray(mProgram) + ": " + inText.toLocal8Bit());
}
